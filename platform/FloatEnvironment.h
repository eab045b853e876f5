// The floating-point environment at the library's boundary.
//
// A C or C++ program starts with every floating-point exception masked. A Delphi program, the
// host's kind, starts with invalid operations, division by zero and overflow unmasked (x87
// control word $1332, MXCSR $1900), so that under its environment Ruby's 1e308 * 10 traps in
// the host instead of giving Infinity. The plug-in and its interpreter therefore run with the
// environment a C program has, and the host has its own whenever control is back with it:
// when an entry point returns, and while a callback of the host runs.
//
// Both the x87 and the SSE unit are switched on 32-bit and 64-bit x86 alike, each only where
// the two environments differ. Elsewhere there is nothing to do.
#pragma once

#include <cstdint>

namespace zor {

struct FloatEnvironment {
    std::uint16_t x87 = 0;  // the x87 control word
    std::uint32_t sse = 0;  // MXCSR
};

// What a C program starts with: every exception masked, rounding to nearest, the x87's full
// 64-bit precision, no flushing of denormals to zero.
inline constexpr FloatEnvironment CFloatEnvironment{0x037F, 0x1F80};

// The exception flags of MXCSR: what happened, not how to handle it.
inline constexpr std::uint32_t SseFlags = 0x3F;

#if defined(__i386__) || defined(__x86_64__)
inline FloatEnvironment CurrentFloatEnvironment() noexcept {
    FloatEnvironment environment;
    asm volatile("fnstcw %0" : "=m"(environment.x87));
    asm volatile("stmxcsr %0" : "=m"(environment.sse));
    return environment;
}

// Goes from the environment `now` to `target`, loading only what differs, so that a host with
// the C environment pays two reads per switch. A new x87 control word comes after the x87's
// exception flags are cleared, so that none is left pending for an exception it unmasks; MXCSR
// is loaded whole, flags included, where its controls differ.
inline void SwitchFloatEnvironment(const FloatEnvironment& now, const FloatEnvironment& target) noexcept {
    if (now.x87 != target.x87) asm volatile("fnclex\n\tfldcw %0" : : "m"(target.x87));
    if (((now.sse ^ target.sse) & ~SseFlags) != 0) asm volatile("ldmxcsr %0" : : "m"(target.sse));
}
#else
inline FloatEnvironment CurrentFloatEnvironment() noexcept { return CFloatEnvironment; }
inline void SwitchFloatEnvironment(const FloatEnvironment&, const FloatEnvironment&) noexcept {}
#endif

namespace detail {
// The environment of the host that called the entry point under way; null outside entry
// points and while the host runs a callback (a call it makes then records its own).
inline const FloatEnvironment* HostFloatEnvironment = nullptr;
}  // namespace detail

// Held by every exported entry point for its whole call: the plug-in's environment inside,
// the caller's given back on the way out. The caller of the outermost entry is
// the host; an entry a companion calls within an action keeps the host's environment recorded.
class PlugInFloatScope {
public:
    PlugInFloatScope() noexcept
        : caller_(CurrentFloatEnvironment()), outerHost_(detail::HostFloatEnvironment) {
        if (outerHost_ == nullptr) detail::HostFloatEnvironment = &caller_;
        SwitchFloatEnvironment(caller_, CFloatEnvironment);
    }
    ~PlugInFloatScope() {
        SwitchFloatEnvironment(CurrentFloatEnvironment(), caller_);
        detail::HostFloatEnvironment = outerHost_;
    }
    PlugInFloatScope(const PlugInFloatScope&) = delete;
    PlugInFloatScope& operator=(const PlugInFloatScope&) = delete;

private:
    const FloatEnvironment caller_;
    const FloatEnvironment* const outerHost_;
};

// Held around a call of a host callback: the host's environment for the call, the plug-in's
// as it was put back after it. Outside entry points (a test calling in directly) it does
// nothing.
class HostFloatScope {
public:
    HostFloatScope() noexcept : host_(detail::HostFloatEnvironment) {
        if (host_ == nullptr) return;
        plugIn_ = CurrentFloatEnvironment();
        detail::HostFloatEnvironment = nullptr;
        SwitchFloatEnvironment(plugIn_, *host_);
    }
    ~HostFloatScope() {
        if (host_ == nullptr) return;
        SwitchFloatEnvironment(CurrentFloatEnvironment(), plugIn_);
        detail::HostFloatEnvironment = host_;
    }
    HostFloatScope(const HostFloatScope&) = delete;
    HostFloatScope& operator=(const HostFloatScope&) = delete;

private:
    const FloatEnvironment* const host_;
    FloatEnvironment plugIn_;
};

}  // namespace zor
