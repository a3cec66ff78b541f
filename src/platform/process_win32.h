#pragma once

#include <windows.h>

#include <memory>

#include "platform/process.h"

namespace quorvane {

// Takes over a child that was started some other way, without pipes: its handle is closed with the object.
std::unique_ptr<Process> adopt_process(HANDLE process, DWORD id);

}  // namespace quorvane
