// Where a run of orvane play plays: the device and clock the options choose, the render's
// file put in place at its target when the run is over, and the check that a render fits a
// WAVE file.
#ifndef ORVANE_APPS_PLAY_DEVICE_H
#define ORVANE_APPS_PLAY_DEVICE_H

#include <optional>
#include <string>

#include "cli/play_options.h"
#include "files/output_file.h"
#include "play/play_run.h"
#include "play/sound_host.h"

namespace orvane {

// The device and clock for the run; nullopt after a refusal (status set).
std::optional<HostSettings> ChooseDevice(const PlayOptions& options, OutputFile& render,
                                         int& status);

// Puts the render in place at its target once the run is over: renamed when every write
// succeeded (for "-", copied to standard output), removed otherwise. The exit status, status
// when it went in place.
int PlaceRender(OutputFile& render, const std::string& out, int status);

// A render longer than a WAVE file holds is refused before anything plays (rather than cut at
// the file's 4 GiB): a usage error when the limit asks for it, else the run's own length. 0
// when the render fits, else the exit status after the refusal.
int RenderFitsWave(const PlayOptions& options, const RunSettings& run, bool endless);

}  // namespace orvane

#endif
