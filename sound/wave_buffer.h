// WaveBuffer: one output buffer of the sound manager, linked into one of its buffer queues.
#ifndef ORVANE_SOUND_WAVE_BUFFER_H
#define ORVANE_SOUND_WAVE_BUFFER_H

#include "orvane/platform/waveout.h"

namespace ovaudio {

// The record of one output buffer: its device header (whose lpData is the sample block) and
// the link of the queue it stands in. The manager owns the record, the header and the block;
// a queue only links records.
class WaveBuffer {
  public:
    explicit WaveBuffer(WAVEHDR* header) : header_(header) {}
    WaveBuffer(const WaveBuffer&) = delete;
    WaveBuffer& operator=(const WaveBuffer&) = delete;

    WAVEHDR* header() const { return header_; }
    unsigned char* samples() const { return reinterpret_cast<unsigned char*>(header_->lpData); }

  private:
    friend class BufferQueue;
    WaveBuffer* next_ = nullptr;
    WAVEHDR* header_;
};

}  // namespace ovaudio

#endif
