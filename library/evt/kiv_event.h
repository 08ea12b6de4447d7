#pragma once

namespace kiv::evt {

// Root of the public event records a listener receives.
class KivEvent {
public:
    KivEvent() = default;
    virtual ~KivEvent() = default;
};

// Root of the public listener interfaces; the library never deletes a caller's listener.
class KivEventListener {
public:
    KivEventListener() = default;
    virtual ~KivEventListener() = default;
};

}  // namespace kiv::evt
