// Window messages of the headless toolkit: what the application's queue
// carries, with the Windows message numbers the programs test for. A message
// is a plain value; the control it names must outlive it (a control that goes
// away takes its queued messages with it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvo::ui {

class Control;

// Windows' numbers, so that code written against them reads the same.
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_DROPFILES = 0x0233;
constexpr std::uint32_t WM_USER = 0x0400;

struct Message {
    std::uint32_t msg = WM_NULL;
    Control* target = nullptr;  // the window it is for; nullptr: the application
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::vector<std::string> files;  // WM_DROPFILES: the dropped paths
    std::function<void()> action;    // WM_COMMAND: the work a person's action does
    std::intptr_t result = 0;        // set by the handler of a sent message
};

}  // namespace orvo::ui
