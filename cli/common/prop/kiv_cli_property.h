#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common::prop {

// Root of every option and configuration-key value: its name, a second label and whether
// the value was given or is still the default it was created with.
class KivCLIProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIProperty";

    virtual ~KivCLIProperty();

    // A new heap object of the same class with the same name, state, value and parts.
    virtual KivCLIProperty* createClone() const = 0;
    virtual void update(const std::string& text) = 0;
    virtual bool hasDefault() const { return !given_; }

    const std::string& getName() const { return name_; }
    const std::string& getId() const { return id_; }

protected:
    KivCLIProperty() = default;
    KivCLIProperty(const std::string& name, const std::string& id, bool given);
    KivCLIProperty(const KivCLIProperty&) = default;
    KivCLIProperty& operator=(const KivCLIProperty&) = default;

    // Every change runs _onSetting first and _onSet last; a change that raises skips
    // _onSet, so the given state stays as it was.
    void _onSetting() {}
    void _onSet() { given_ = true; }
    void _destruct() { given_ = false; }
    void _copyInDeep(const KivCLIProperty& other);

    // Heap allocation that reports a failure as the tree's allocation error of T.
    template <class T, class... A>
    static std::unique_ptr<T> _allocate(int line, A&&... args) {
        try {
            return std::unique_ptr<T>(new T(std::forward<A>(args)...));
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(T::CLAZZ, line, e);
        }
    }

    // The part a getter reads; an absent part is an illegal state of the owner.
    template <class T>
    static const T& _checkPart(const std::unique_ptr<T>& part, const char* clazz, int line) {
        if (!part) throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
        return *part;
    }

    // A clone of an optional part: null stays null.
    template <class T>
    static std::unique_ptr<T> _cloneOf(const std::unique_ptr<T>& part) {
        return part ? std::unique_ptr<T>(part->createClone()) : std::unique_ptr<T>();
    }

private:
    std::string name_;
    std::string id_;
    bool given_ = false;
};

// Base of the single-value properties.
class KivCLIPrimitiveProperty : public KivCLIProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIPrimitiveProperty";

    ~KivCLIPrimitiveProperty() override;

protected:
    KivCLIPrimitiveProperty() = default;
    KivCLIPrimitiveProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIProperty(name, id, given) {}
    KivCLIPrimitiveProperty(const KivCLIPrimitiveProperty&) = default;
    KivCLIPrimitiveProperty& operator=(const KivCLIPrimitiveProperty&) = default;

    void _copyInDeep(const KivCLIPrimitiveProperty& other) { KivCLIProperty::_copyInDeep(other); }
};

// Base of the properties made of owned parts (each part a property of its own).
class KivCLICompositeProperty : public KivCLIProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLICompositeProperty";

    ~KivCLICompositeProperty() override;

protected:
    KivCLICompositeProperty() = default;
    KivCLICompositeProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIProperty(name, id, given) {}

    void _copyInDeep(const KivCLICompositeProperty& other) { KivCLIProperty::_copyInDeep(other); }
};

}  // namespace _kiv::_cli::_common::prop
