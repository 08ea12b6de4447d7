#pragma once

#include <string>

namespace _kiv::node {

// A secret text of the node settings (pass phrase, hash phrase, password). Its stored bytes are
// overwritten with zeros before their storage is released or replaced: on destruction, on
// assignment and when a new value is set. Copies are secrets of their own and are wiped the same way.
class KivnSecretText {
public:
    KivnSecretText() = default;
    KivnSecretText(const KivnSecretText& other) : text_(other.text_) {}
    KivnSecretText& operator=(const KivnSecretText& other);
    ~KivnSecretText();

    const std::string& get() const noexcept { return text_; }
    void assign(const std::string& value);
    // Wipes the text in place and empties it.
    void clear() noexcept;

    // Sees each stored text right after it was wiped, before its storage is released or reused;
    // tests use it to check that nothing of a secret is left.
    using WipeObserver = void (*)(const std::string& wiped);
    static inline WipeObserver _wipe_observer_ = nullptr;

private:
    void wipe() noexcept;

    std::string text_;
};

}  // namespace _kiv::node
