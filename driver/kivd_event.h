#pragma once

namespace _kiv::driver {

// Roots of every driver's events and event listeners.
class KivdEvent {
public:
    virtual ~KivdEvent() = default;
};

class KivdEventListener {
public:
    virtual ~KivdEventListener() = default;
};

}  // namespace _kiv::driver
