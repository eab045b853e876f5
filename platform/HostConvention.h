// The one difference in the order of a host callback's values between the platforms, written
// once for the plug-in, which calls HostAddAction, and the hosts, which define it.
#pragma once

// HostAddAction's last three values (the parameter kinds, the highest index and the count), in
// the order a declaration or a call lists them. These go on the stack; on 32-bit x86 the host's
// register-based convention pushes stack values first to last while GCC pushes them last to
// first, so there they are listed in reverse. The public header, which must compile alone,
// declares HostAddActionProc by itself: the plug-in's call and zorhost's hand-over of its
// callback fail to compile where the two disagree.
#if defined(__i386__)
#define ZOR_ADD_ACTION_STACK_VALUES(kinds, highest, count) count, highest, kinds
#else
#define ZOR_ADD_ACTION_STACK_VALUES(kinds, highest, count) kinds, highest, count
#endif
