// The sound device behind the speaker (inside platform/ only): the pcspkr
// input device, else the console's tone ioctl, else the terminal bell.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// Starts a tone (a frequency of 0 or less is a rest); the bell rings once.
void StartDeviceTone(int frequencyHz);
void StopDeviceTone();

}  // namespace stashfix::pc
