// QueueTrace: the device's queued buffers over a run, one entry per change, packed so that a
// long run stays small. The count changes about twice per buffer the device plays (tens of
// times a second), so an entry is two variable-length numbers, the time since the entry
// before and the count, a byte each in the common case.
#ifndef ORVANE_APPS_QUEUE_TRACE_H
#define ORVANE_APPS_QUEUE_TRACE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace orvane {

class QueueTrace {
  public:
    struct Change {
        uint32_t ms = 0;  // run milliseconds
        unsigned buffers = 0;
    };

    // Reads the changes in the order noted.
    class Reader {
      public:
        // The next change, or nullopt after the last one.
        std::optional<Change> Next();

      private:
        friend class QueueTrace;
        explicit Reader(const std::deque<uint8_t>& bytes) : bytes_(bytes) {}
        uint64_t Number();

        const std::deque<uint8_t>& bytes_;
        size_t at_ = 0;
        uint32_t ms_ = 0;
    };

    // Notes buffers queued at ms; nothing when that is the count noted last. Times may come
    // in any order: each is kept exactly.
    void Note(uint32_t ms, unsigned buffers);
    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    Reader Read() const { return Reader(bytes_); }

  private:
    void Put(uint64_t number);

    std::deque<uint8_t> bytes_;  // grows in blocks: no copy of the whole as it grows
    size_t count_ = 0;
    uint32_t lastMs_ = 0;
    unsigned last_ = 0;
};

}  // namespace orvane

#endif
