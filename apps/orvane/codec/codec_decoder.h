// The codec module's reading side: opens a sound with libsndfile, with its failures as one
// readable line and the decoders' own diagnostics kept off standard error.
#ifndef ORVANE_APPS_CODEC_DECODER_H
#define ORVANE_APPS_CODEC_DECODER_H

#include <sndfile.h>

#include <memory>
#include <string>

namespace orvane::codec {

// A failure carried to the table's caller.
struct Failure {
    std::string reason;
};

// Standard error pointed at /dev/null while a library call runs: the decoders libsndfile uses
// (libmpg123 above all) print their own diagnostics there, and the host's refusal is the one
// line a user should see. Only around the library's calls, so that the host's progress line
// and anything the sink prints still show.
class QuietStandardError {
  public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// libsndfile's reason as one readable line: "Error : " prefixes, line breaks and the closing
// full stop go, and the first word is lower case unless it is an acronym.
std::string Readable(const char* text);

struct SndfileCloser {
    void operator()(SNDFILE* file) const;
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Opens path for decoding. Only regular files: a FIFO or a device would block or never end.
Sndfile Open(const char* path, SF_INFO& info);

// Copies from (empty when null) into a name field of the codec's table.
void CopyName(char* to, const char* from);

// libsndfile's name of a major format or a subtype.
std::string FormatName(int format);

// The same reasons as the host's RateSupported.
void CheckRate(int rate);

// Whether the samples are already what the device plays: an 8-bit unsigned PCM WAVE file of
// the device's channels and rate.
bool IsDeviceFormat(const SF_INFO& info);

}  // namespace orvane::codec

#endif
