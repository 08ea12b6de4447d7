#include "protocol/session/records/kivn_secret_text.h"

#include "runtime/kiv_text.h"

namespace _kiv::node {

KivnSecretText& KivnSecretText::operator=(const KivnSecretText& other) {
    if (this != &other) {
        assign(other.text_);
    }
    return *this;
}

KivnSecretText::~KivnSecretText() { wipe(); }

void KivnSecretText::assign(const std::string& value) {
    if (&value == &text_) {
        return;
    }
    // The old bytes go first: a longer value makes the string move to a new buffer and free the old.
    wipe();
    text_ = value;
}

void KivnSecretText::clear() noexcept {
    wipe();
    text_.clear();
}

void KivnSecretText::wipe() noexcept {
    ::_kiv::_rt::tsclear(text_);
    if (WipeObserver observer = _wipe_observer_) {
        observer(text_);
    }
}

}  // namespace _kiv::node
