/*
 * The first StartDeviceTone picks a device, and later calls reuse that choice and its open
 * descriptor. StopDeviceTone does nothing before then, nor for the bell, which has no tone to end.
 * One mutex guards both calls, since the player thread and the program's own thread each make
 * them.
 */
#include "platform/pc/speaker_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/clock.h"
#include "platform/pc/terminal_display.h"

namespace stashfix::pc {

namespace {

enum class Device { Unknown, PcSpeaker, Console, Bell };

std::mutex DeviceMutex;
Device Chosen = Device::Unknown;
int DeviceFd = -1;

bool HasToneBit(int fd) {
  unsigned long bits = 0;
  // The size passed limits the kernel's answer to this one word; SND_TONE is 2, so the mask is 4.
  // A descriptor that refuses the query counts as having no tone.
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0)
    return false;
  return (bits & (1UL << SND_TONE)) != 0;
}

// The first input device that can sound a tone.
int OpenPcSpeaker() {
  DIR* folder = opendir("/dev/input");
  if (folder == nullptr)
    return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0)
      continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      continue;
    if (HasToneBit(fd)) {
      found = fd;
      // Leaves before the close below, so the descriptor stays open for the caller.
      break;
    }
    close(fd);
  }
  closedir(folder);
  return found;
}

// A virtual console that accepts the tone ioctl (silence is the harmless probe).
int OpenConsole() {
  for (const char* path : {"/dev/tty", "/dev/tty0", "/dev/console"}) {
    // O_NOCTTY keeps the probe from making a console the program's controlling terminal.
    const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
      continue;
    if (ioctl(fd, KIOCSOUND, 0) == 0)
      return fd;
    close(fd);
  }
  return -1;
}

void ChooseDevice() {
  if (Chosen != Device::Unknown)
    return;
  if ((DeviceFd = OpenPcSpeaker()) >= 0) {
    Chosen = Device::PcSpeaker;
  } else if ((DeviceFd = OpenConsole()) >= 0) {
    Chosen = Device::Console;
  } else {
    // Both attempts failed, so DeviceFd is -1 here and the bell never uses it.
    Chosen = Device::Bell;
  }
}

void SoundPcSpeaker(int frequencyHz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = frequencyHz;
  [[maybe_unused]] const auto written = write(DeviceFd, &event, sizeof event);
}

}  // namespace

void StartDeviceTone(int frequencyHz) {
  std::lock_guard<std::mutex> lock(DeviceMutex);
  ChooseDevice();
  if (frequencyHz <= 0)
    return;
  switch (Chosen) {
    case Device::PcSpeaker:
      SoundPcSpeaker(frequencyHz);
      break;
    case Device::Console:
      // KIOCSOUND takes a timer divisor, not a frequency: higher tones give smaller numbers, and 0
      // is silence.
      ioctl(DeviceFd, KIOCSOUND, static_cast<unsigned long>(TimerInputHz / frequencyHz));
      break;
    case Device::Bell:
    case Device::Unknown:
      RingTerminalBell();
      break;
  }
}

void StopDeviceTone() {
  std::lock_guard<std::mutex> lock(DeviceMutex);
  if (Chosen == Device::PcSpeaker)
    SoundPcSpeaker(0);
  if (Chosen == Device::Console)
    ioctl(DeviceFd, KIOCSOUND, 0UL);
}

}  // namespace stashfix::pc
