// Placeholder until the speaker lands.
#include "platform/speaker.h"
void PlayTone(int, int) {}
void Beep() { PlayTone(125, 2); }
void FinishTones() {}
bool SetSoundMode(const std::string&) { return true; }
std::vector<ToneRecord> ToneLog() { return {}; }
void ResetSpeaker() {}
