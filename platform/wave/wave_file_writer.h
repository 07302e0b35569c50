// Writes an 8-bit mono 11025 Hz RIFF WAVE file, with its chunk sizes fixed up when finished.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_FILE_WRITER_H
#define ORVANE_PLATFORM_WAVE_WAVE_FILE_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace ovplatform {

// One file of samples in the device format: "RIFF" <size> "WAVE", a 16-byte PCM "fmt " chunk,
// then "data" <size> and the samples (a pad byte after an odd count). The sizes are right
// after every Finish; a later Continue goes on where the samples ended.
class WaveFileWriter {
  public:
    WaveFileWriter() = default;
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates (or empties) the file at path with no samples. False when it cannot be written.
    bool Create(const std::string& path);
    // Opens the file that Create made and Finish closed, to add samples after the last. False
    // when it cannot be opened.
    bool Continue();
    // Adds samples. Samples past the largest size a RIFF chunk can hold are dropped. A write
    // error is reported once on standard error; the writer goes on counting.
    void Write(const unsigned char* samples, uint64_t count);
    // Adds count samples of silence, as Write.
    void WriteSilence(uint64_t count);
    // Writes the pad byte and the chunk sizes and closes the file; nothing when not open.
    void Finish();

    uint32_t dataBytes() const { return dataBytes_; }

  private:
    void Failed(const char* what);

    std::string path_;
    std::FILE* file_ = nullptr;
    uint32_t dataBytes_ = 0;
    bool reported_ = false;
};

}  // namespace ovplatform

#endif
