// What the end-to-end tests share: waiting for a pane, the way from
// Stashfix's start to its main menu and its backup options, and fixtures
// copied for a test to change.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/stashfix_names.h"
#include "tests/support/tmux_session.h"

// Waits (polling every 50 ms) until condition holds; false when it still
// does not after timeoutSeconds.
bool WaitUntil(const std::function<bool()>& condition, double timeoutSeconds = 10);
// True when some row of the pane contains text.
bool PaneHolds(TmuxSession& pane, const std::string& text);
// A pane row without the blanks, frame and shade characters at either end.
std::string TrimmedText(const std::string& line);
// From Stashfix's start through the statistics and the listing pages to the
// main menu.
::testing::AssertionResult ReachMainMenu(TmuxSession& pane);
// The same, then A and the backup options window.
::testing::AssertionResult OpenOptionsWindow(TmuxSession& pane);
// A copy of fixture image name in this test's scratch folder.
std::string CopiedFixture(const std::string& name);
