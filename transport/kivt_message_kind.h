/*
 * Declares two overload sets that let generic code convert between a concrete message pointer and
 * the root pointer without naming a cast for each class. The argument's static type picks the
 * asMessage overload, while the type of the out pointer picks the asKind one. A template that
 * knows its message type can therefore pass the message through asMessage, handle it as the root,
 * and recover it with asKind.
 */
#pragma once

#include "transport/kivt_end_point.h"

// Each message kind the end points name, seen as the root message and back. An end point that
// moves messages as objects (the loop-back) works on the root and hands out the kind.
namespace _kiv::transport::_kind {

::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpWelcomeMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpHelloMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpRequestMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpResponseMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpFileRequestMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpFileResponseMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpFileSyncRequestMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpFileSyncResponseMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpDataChunkMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpTextBlockMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpSignalMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpNopMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpCompressedMessage* m) noexcept;
::_kiv::proto::msg::KivpMessage* asMessage(::_kiv::proto::msg::KivpSecureMessage* m) noexcept;

// The caller has checked the message's kind.
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpWelcomeMessage** out) noexcept;
// The result comes back through a parameter because C++ does not overload on return type. Passing
// the address of a KivpHelloMessage pointer, for example, selects this overload.
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpHelloMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpRequestMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpResponseMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpFileRequestMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpFileResponseMessage** out) noexcept;
// File sync requests and file requests have separate overloads, so the kind checked beforehand
// must match the exact pointer type passed as out.
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpFileSyncRequestMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpFileSyncResponseMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpDataChunkMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpTextBlockMessage** out) noexcept;
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpSignalMessage** out) noexcept;
// A new message kind that has to travel both ways needs an overload in each set. Compressed and
// secure messages are declared for the upward direction alone, so asking asKind for one of them
// does not compile.
void asKind(::_kiv::proto::msg::KivpMessage* m, ::_kiv::proto::msg::KivpNopMessage** out) noexcept;

}  // namespace _kiv::transport::_kind
