// How an action reports: every failure is caught, its message stored in "[LastError]", and
// the action answers false.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "platform/Exception.h"
#include "platform/LibraryTexts.h"
#include "plugin/PlugInUtils.h"

namespace zor {

inline constexpr const char* UnknownFailureText = "An unexpected error occurred in the plug-in";

// Allocates nothing: a report of exhausted memory must not need memory.
inline void ReportError(const char* message) noexcept { SetHostVariable(LastErrorName, message); }
inline void ReportError(const std::string& message) noexcept { ReportError(message.c_str()); }

// Runs an action's work, reporting whatever it throws.
template <class Work>
bool Reported(Work work) noexcept {
    try {
        return work();
    } catch (const Exception& error) {
        ReportError(error.Message());
    } catch (const std::bad_alloc&) {
        ReportError(texts::OutOfMemory);
    } catch (const std::exception& error) {
        ReportError(error.what());
    } catch (...) {
        ReportError(UnknownFailureText);
    }
    return false;
}

// Without the host's setter an action could report nothing, so it does nothing.
inline bool HostCanBeWritten() { return Host().SetVariable != nullptr; }

}  // namespace zor
