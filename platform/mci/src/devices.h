// The device types and how a file is opened on one.
#pragma once

#include "device.h"

#include <memory>
#include <string>
#include <vector>

namespace vspl::mci {

// Each returns the open device, or null with `error` set to an MCI error number.
std::unique_ptr<Device> openWaveAudio(const std::string& path, int& error);
std::unique_ptr<Device> openSequencer(const std::string& path, int& error);
std::unique_ptr<Device> openAviVideo(const std::string& path, int& error);

// The General MIDI SoundFonts the sequencer may use, in order: the candidates that exist.
std::vector<std::string> findSoundFonts();
// Replaces the candidate list (tests); an empty list restores the standard places.
void setSoundFontCandidates(std::vector<std::string> paths);

} // namespace vspl::mci
