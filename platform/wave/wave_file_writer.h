// Writes an 8-bit mono 11025 Hz RIFF WAVE file, with its chunk sizes fixed up when finished.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_FILE_WRITER_H
#define ORVANE_PLATFORM_WAVE_WAVE_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ovplatform {

// One file of samples in the device format: "RIFF" <size> "WAVE", a 16-byte PCM "fmt " chunk,
// then "data" <size> and the samples (a pad byte after an odd count). The sizes are right
// after every Finish; a later Continue goes on where the samples ended. Samples reach the file
// in large writes through a buffer of the writer's own.
//
// The first failure (a file that cannot be created, reopened or written) is kept, and from then
// on nothing more is written to the file: its header, written with a size of 0 at Create and
// with the true sizes only once every sample before them is in the file, never claims bytes
// that are not there.
class WaveFileWriter {
  public:
    WaveFileWriter() = default;
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates (or empties) the file at path with no samples, forgetting an earlier failure.
    // False when it cannot be created (or its buffer cannot be had).
    bool Create(const std::string& path);
    // Opens the file that Create made and Finish closed, to add samples after the last. False
    // when it cannot be opened. After a failure it opens nothing and gives true: the device
    // goes on in time, writing nothing.
    bool Continue();
    // Adds samples. Samples past the largest size a RIFF chunk can hold are dropped.
    void Write(const unsigned char* samples, uint64_t count);
    // Adds count samples of silence, as Write.
    void WriteSilence(uint64_t count);
    // Writes what is buffered, the pad byte and the chunk sizes and closes the file; nothing
    // when not open.
    void Finish();

    // 0, or the errno of the first failure since the last Create or ClearError.
    int error() const { return error_; }
    void ClearError() { error_ = 0; }

  private:
    bool Buffer();
    void Flush();
    void Fail(int error);

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t buffered_ = 0;
    uint32_t dataBytes_ = 0;
    int error_ = 0;
};

}  // namespace ovplatform

#endif
