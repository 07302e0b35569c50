// IndexedRecords: records numbered 0, 1, 2, ... in the order they are added, found by number in
// constant time, any of them droppable. A dropped record gives its room back at once but for a
// pointer's worth while older records are kept; dropped records at the front give that back
// too, so a run that drops what is finished keeps little more than what it keeps.
#ifndef ORVANE_APPS_INDEXED_RECORDS_H
#define ORVANE_APPS_INDEXED_RECORDS_H

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

template <typename T>
class IndexedRecords {
  public:
    // Adds value under the next number and gives that number.
    size_t Add(T value) {
        records_.push_back(std::make_unique<T>(std::move(value)));
        ++kept_;
        return first_ + records_.size() - 1;
    }

    // The record numbered index, nullptr when it was never added or has been dropped.
    T* Find(size_t index) {
        if (index < first_ || index - first_ >= records_.size() || !records_[index - first_]) {
            return nullptr;
        }
        return records_[index - first_].get();
    }
    const T* Find(size_t index) const { return const_cast<IndexedRecords*>(this)->Find(index); }

    // As Find, but throws std::out_of_range where Find gives nullptr.
    T& at(size_t index) {
        T* record = Find(index);
        if (record == nullptr) {
            throw std::out_of_range("no record numbered " + std::to_string(index));
        }
        return *record;
    }
    const T& at(size_t index) const { return const_cast<IndexedRecords*>(this)->at(index); }

    void Drop(size_t index) {
        if (Find(index) == nullptr) {
            return;
        }
        records_[index - first_].reset();
        --kept_;
        while (!records_.empty() && !records_.front()) {
            records_.pop_front();
            ++first_;
        }
    }

    // Drops every record for which drop(number) holds.
    template <typename Predicate>
    void DropIf(Predicate drop) {
        const size_t end = first_ + records_.size();  // Drop moves first_ and the size together
        for (size_t index = first_; index < end; ++index) {
            if (Find(index) != nullptr && drop(index)) {
                Drop(index);
            }
        }
    }

    size_t size() const { return kept_; }
    // The number the next Add gives: how many were ever added.
    size_t Next() const { return first_ + records_.size(); }

    // Calls visit(number, record) for every kept record, oldest first.
    template <typename Visit>
    void ForEach(Visit visit) {
        for (size_t i = 0; i < records_.size(); ++i) {
            if (records_[i]) {
                visit(first_ + i, *records_[i]);
            }
        }
    }
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (size_t i = 0; i < records_.size(); ++i) {
            if (records_[i]) {
                visit(first_ + i, *records_[i]);
            }
        }
    }

    // The newest kept record for which match(number, record) holds; its number, or nullopt.
    template <typename Match>
    std::optional<size_t> FindNewest(Match match) {
        for (size_t i = records_.size(); i-- > 0;) {
            if (records_[i] && match(first_ + i, *records_[i])) {
                return first_ + i;
            }
        }
        return std::nullopt;
    }

  private:
    std::deque<std::unique_ptr<T>> records_;  // numbers first_, first_ + 1, ...; null: dropped
    size_t first_ = 0;
    size_t kept_ = 0;
};

}  // namespace orvane

#endif
