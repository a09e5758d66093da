// End-to-end test support: the real stashfix binary in a tmux pane of
// 80 x 25 (TERM=tmux-256color), keys typed with send-keys, the screen read
// back with its colours through capture-pane -e.
#pragma once

#include <string>
#include <vector>

struct PaneCell {
  std::string Glyph = " ";  // UTF-8
  int Foreground = 7;       // 0-15 as the DOS colours
  int Background = 0;       // 0-7 (or up to 15 when the terminal shows bright backgrounds)
  bool Blinking = false;
  bool Reverse = false;
  bool LineDrawing = false;  // shown from the terminal's line-drawing set (Glyph is its letter)
};

class TmuxSession {
 public:
  // Starts `command` (run by sh in the pane, with the environment given as
  // NAME=VALUE pairs) in a new detached tmux session of its own server socket.
  explicit TmuxSession(const std::string& command, const std::vector<std::string>& environment = {},
                       int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux send-keys arguments, e.g. SendKeys({"q"}), SendKeys({"Escape"}), SendKeys({"Up"}).
  void SendKeys(const std::vector<std::string>& keys);
  // The pane's rows as plain UTF-8 text.
  std::vector<std::string> Lines();
  // Row (1-25) as plain UTF-8 text; "" past the last row.
  std::string Line(int row);
  // The pane's cells with colours, parsed from capture-pane -e.
  std::vector<std::vector<PaneCell>> Cells();
  // What capture-pane -e gives: the pane's text with the escape sequences
  // of its attributes and colours.
  std::string EscapedText();
  // Waits (up to timeoutSeconds) until some row contains text; false on timeout.
  bool WaitForText(const std::string& text, double timeoutSeconds = 10);
  // True once the command in the pane has ended.
  bool HasExited();
  // Waits until the command in the pane has ended; its exit status, or -1 on timeout.
  int WaitForExit(double timeoutSeconds = 10);
  std::string Dump();
  // The pane's value of a tmux format, e.g. "#{cursor_flag}" or "#{alternate_on}".
  std::string PaneFormat(const std::string& format);

 private:
  std::string Tmux(const std::string& arguments);
  std::string socket_;
  std::string statusFile_;
};
