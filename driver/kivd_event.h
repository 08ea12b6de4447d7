#pragma once

namespace _kiv::driver {

// The empty roots every driver derives its events and event listeners from.
class KivdEvent {
public:
    KivdEvent() = default;
    KivdEvent(const KivdEvent&) = default;
    KivdEvent& operator=(const KivdEvent&) = default;
    virtual ~KivdEvent() = default;
};

class KivdEventListener {
public:
    KivdEventListener() = default;
    KivdEventListener(const KivdEventListener&) = default;
    KivdEventListener& operator=(const KivdEventListener&) = default;
    virtual ~KivdEventListener() = default;
};

}  // namespace _kiv::driver
