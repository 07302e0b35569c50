// A file written whole or not at all: the bytes go to a temporary file beside the target, which
// is renamed onto the target only by Commit. Until then the target is untouched, and an
// OutputFile destroyed without a successful Commit, or a signal that ends orvane
// (temporary_files.h), removes what it wrote.
#ifndef ORVANE_APPS_OUTPUT_FILE_H
#define ORVANE_APPS_OUTPUT_FILE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// Whether path may be written by renaming a new file onto it: it does not exist yet, or is a
// regular file. False with error set for a folder or anything else (a device such as /dev/full
// or a FIFO would be replaced, not written).
bool CheckOutputTarget(const std::string& path, std::string& error);

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates a fresh temporary file in target's folder (so that the rename stays on one file
    // system), with the permissions a new file gets under the umask. False with error set
    // (strerror's text) when it cannot be created or CheckOutputTarget refuses the target; an
    // OutputFile already open is left open.
    bool Open(const std::string& target, std::string& error);

    // Appends bytes (buffered; an empty span is fine). False with error set on failure, after
    // which every further call fails too.
    bool Write(std::span<const uint8_t> bytes, std::string& error);

    // Overwrites bytes at offset, which must lie within what was written (a header filled in
    // once the size is known). False with error set on failure.
    bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes, std::string& error);

    // Bytes written so far.
    uint64_t size() const { return size_; }

    // Flushes, optionally fsyncs, closes and renames the temporary file onto the target. False
    // with error set when any step fails; the temporary file is then removed and the target is
    // as it was.
    bool Commit(std::string& error, bool sync = false);

    // Removes the temporary file now; the target is as it was. Nothing happens when closed.
    void Discard();

    const std::string& target() const { return target_; }
    // The temporary file while open: another writer may fill it by name (the file device) as
    // long as nothing is written through this OutputFile.
    const std::string& temporary() const { return temporary_; }

  private:
    bool Flush(std::string& error);
    bool Fail(std::string& error);

    int fd_ = -1;
    int watch_ = -1;  // the temporary file's slot among those a signal removes
    bool failed_ = false;
    std::string target_;
    std::string temporary_;
    std::vector<uint8_t> buffer_;
    uint64_t size_ = 0;
};

}  // namespace orvane

#endif
