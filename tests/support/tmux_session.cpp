#include "tests/support/tmux_session.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Maps an xterm 256-colour index to the nearest DOS colour 0-15.
int DosColourOf256(int index) {
  // The first 16 are the ANSI colours, in ANSI order (red before blue).
  static const int ansiToDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  if (index < 16)
    return ansiToDos[index];
  return 7;
}

// Applies one SGR sequence's parameters to the current cell state.
void ApplySgr(const std::string& parameters, PaneCell& state, bool& bold) {
  std::vector<int> values;
  std::stringstream in(parameters);
  std::string part;
  while (std::getline(in, part, ';'))
    values.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  if (values.empty())
    values.push_back(0);
  for (size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      state = PaneCell{};
      bold = false;
    } else if (v == 1) {
      bold = true;
    } else if (v == 22) {
      bold = false;
    } else if (v == 5) {
      state.Blinking = true;
    } else if (v == 25) {
      state.Blinking = false;
    } else if (v == 7) {
      state.Reverse = true;
    } else if (v == 27) {
      state.Reverse = false;
    } else if (v >= 30 && v <= 37) {
      state.Foreground = DosColourOf256(v - 30);
    } else if (v >= 90 && v <= 97) {
      state.Foreground = DosColourOf256(v - 90 + 8);
    } else if (v >= 40 && v <= 47) {
      state.Background = DosColourOf256(v - 40);
    } else if (v >= 100 && v <= 107) {
      state.Background = DosColourOf256(v - 100 + 8);
    } else if (v == 39) {
      state.Foreground = 7;
    } else if (v == 49) {
      state.Background = 0;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      const int colour = DosColourOf256(values[i + 2]);
      (v == 38 ? state.Foreground : state.Background) = colour;
      i += 2;
    }
  }
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const std::vector<std::string>& environment,
                         int columns, int rows) {
  const std::string folder = ScratchFolder();
  // A socket path must stay under about 100 bytes, which a scratch folder
  // named after a long test name does not; so the socket lives in /tmp.
  static int sessionCount = 0;
  socket_ = (std::filesystem::temp_directory_path() /
             ("stashfix-tmux-" + std::to_string(std::random_device{}()) + "-" +
              std::to_string(sessionCount++)))
                .string();
  statusFile_ = folder + "/exit-status";
  std::string env;
  for (const auto& pair : environment)
    env += ShellQuoted(pair) + " ";
  // The pane keeps its last screen after the command ends, and records the status.
  const std::string script =
      "env " + env + command + "; echo $? > " + ShellQuoted(statusFile_) + "; sleep 600";
  Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e TERM=tmux-256color " + ShellQuoted("TERM=tmux-256color " + script));
  Tmux("set-option -g status off");
  Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
}

std::string TmuxSession::Tmux(const std::string& arguments) {
  const std::string command = "tmux -S " + ShellQuoted(socket_) + " " + arguments + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      output.append(buffer.data(), n);
    pclose(pipe);
  }
  return output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys -t 0";
  for (const auto& key : keys)
    arguments += " " + ShellQuoted(key);
  Tmux(arguments);
}

std::vector<std::string> TmuxSession::Lines() {
  std::vector<std::string> lines;
  std::stringstream in(Tmux("capture-pane -p -t 0"));
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

std::string TmuxSession::Line(int row) {
  const auto lines = Lines();
  return row >= 1 && row <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row - 1)]
                                                           : "";
}

std::vector<std::vector<PaneCell>> TmuxSession::Cells() {
  std::vector<std::vector<PaneCell>> rows;
  std::stringstream in(Tmux("capture-pane -p -e -N -t 0"));
  std::string line;
  PaneCell state;
  bool bold = false;
  bool lineDrawing = false;  // between Shift Out and Shift In
  while (std::getline(in, line)) {
    std::vector<PaneCell> row;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x0e' || line[i] == '\x0f') {
        lineDrawing = line[i] == '\x0e';
        ++i;
        continue;
      }
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E))
          ++end;
        if (end < line.size() && line[end] == 'm') {
          ApplySgr(line.substr(i + 2, end - i - 2), state, bold);
        }
        i = end + 1;
        continue;
      }
      size_t length = 1;
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      PaneCell cell = state;
      if (bold && cell.Foreground < 8)
        cell.Foreground += 8;
      cell.Glyph = line.substr(i, length);
      cell.LineDrawing = lineDrawing;
      row.push_back(cell);
      i += length;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string TmuxSession::EscapedText() {
  return Tmux("capture-pane -p -e -N -t 0");
}

bool TmuxSession::WaitForText(const std::string& text, double timeoutSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::HasExited() {
  const std::string status = FileBytes(statusFile_);
  return !status.empty() && status.back() == '\n';
}

int TmuxSession::WaitForExit(double timeoutSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string status = FileBytes(statusFile_);
    if (!status.empty() && status.back() == '\n')
      return std::atoi(status.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string value = Tmux("display-message -p -t 0 " + ShellQuoted(format));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.pop_back();
  return value;
}

std::string TmuxSession::Dump() {
  std::string dump;
  int number = 1;
  for (const auto& line : Lines())
    dump += std::to_string(number++) + "|" + line + "\n";
  return dump;
}
