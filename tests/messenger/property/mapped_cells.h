// Test helpers for the property store: cells in mapped blocks, and a full selector table.
#ifndef ORVANE_TESTS_PROPERTY_MAPPED_CELLS_H
#define ORVANE_TESTS_PROPERTY_MAPPED_CELLS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orvane/objectcell.h"
#include "orvane/platform/farptr.h"

namespace zm::test {

inline ObjectCell Cell(CellType type, int16_t count, uint32_t value, uint8_t flags = 0) {
    return ObjectCell{flags, type, count, value};
}

inline ObjectCell IntegerCell(int32_t number) {
    return Cell(kCellTypeInteger, 1, static_cast<uint32_t>(number));
}

inline ObjectCell ReferenceTo(FarPointer target) {
    return Cell(kCellTypeReference, 0, target);
}

// A block of cells owned by the test, mapped as a whole (or its first `mapped` cells) for the
// test's life.
class MappedCells {
  public:
    explicit MappedCells(size_t count, size_t mapped = SIZE_MAX)
        : cells_(count, ObjectCell{}),
          far_(MapLS(cells_.data(),
                     static_cast<uint32_t>(std::min(count, mapped) * kObjectCellSize))) {}
    ~MappedCells() { UnMapLS(far_); }
    MappedCells(const MappedCells&) = delete;
    MappedCells& operator=(const MappedCells&) = delete;

    FarPointer Far(size_t index = 0) const {
        return far_ + static_cast<uint32_t>(index * kObjectCellSize);
    }
    ObjectCell& operator[](size_t index) { return cells_[index]; }
    const std::vector<ObjectCell>& Cells() const { return cells_; }

  private:
    std::vector<ObjectCell> cells_;
    FarPointer far_;
};

// Takes every free selector but `spare`, so that the next MapLS calls fail; frees them again
// when destroyed.
class SelectorsTaken {
  public:
    explicit SelectorsTaken(size_t spare = 0) {
        static const char kByte = 0;
        for (FarPointer far = MapLS(&kByte, 1); far != 0; far = MapLS(&kByte, 1)) {
            taken_.push_back(far);
        }
        for (size_t i = 0; i < spare && !taken_.empty(); ++i) {
            UnMapLS(taken_.back());
            taken_.pop_back();
        }
    }
    ~SelectorsTaken() { Release(); }
    SelectorsTaken(const SelectorsTaken&) = delete;
    SelectorsTaken& operator=(const SelectorsTaken&) = delete;

    void Release() {
        for (FarPointer far : taken_) {
            UnMapLS(far);
        }
        taken_.clear();
    }

  private:
    std::vector<FarPointer> taken_;
};

}  // namespace zm::test

#endif
