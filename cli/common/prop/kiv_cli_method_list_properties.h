#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

// Shared shape of the method-name list keys: names kept in their canonical spelling,
// duplicates allowed. The first add after creation or resetAdding() replaces the list;
// later ones append. Values come only through addMethods. Derived names the key (CLAZZ).
template <class Derived>
class KivCLIMethodListProperty : public KivCLICompositeProperty {
public:
    ~KivCLIMethodListProperty() override = default;

    // values: null-terminated; null counts as none.
    static Derived* createInstance(const std::string& name, const char** values, bool hasDefault);

    // Raises LuzoRuntimeException: a list is not read from one text.
    void update(const std::string& text) override;
    virtual void clearMethods();
    // An unknown name raises KivCLIPropertyException with code 54; the names before it stay.
    virtual void addMethods(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfMethods() const { return methods_.size(); }
    const std::string& getMethod(size_t index) const { return methods_.at(index); }
    bool hasMethod(const std::string& name) const;

protected:
    KivCLIMethodListProperty() = default;
    KivCLIMethodListProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    KivCLIMethodListProperty(const KivCLIMethodListProperty&) = default;
    KivCLIMethodListProperty& operator=(const KivCLIMethodListProperty&) = default;

private:
    void _addMethods(const char** values);

    std::vector<std::string> methods_;
    bool adding_ = false;
};

// The configuration key AcceptableCryptMethod: cipher method names.
class KivCLIAcceptableCryptMethodProperty : public KivCLIMethodListProperty<KivCLIAcceptableCryptMethodProperty> {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIAcceptableCryptMethodProperty";

    KivCLIAcceptableCryptMethodProperty() = default;
    KivCLIAcceptableCryptMethodProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIMethodListProperty(name, id, given) {}
    ~KivCLIAcceptableCryptMethodProperty() override;

    KivCLIAcceptableCryptMethodProperty* createClone() const override;
};

// The configuration key AcceptableDigestMethod: digest names.
class KivCLIAcceptableDigestMethodProperty : public KivCLIMethodListProperty<KivCLIAcceptableDigestMethodProperty> {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIAcceptableDigestMethodProperty";

    KivCLIAcceptableDigestMethodProperty() = default;
    KivCLIAcceptableDigestMethodProperty(const std::string& name, const std::string& id, bool given)
        : KivCLIMethodListProperty(name, id, given) {}
    ~KivCLIAcceptableDigestMethodProperty() override;

    KivCLIAcceptableDigestMethodProperty* createClone() const override;
};

extern template class KivCLIMethodListProperty<KivCLIAcceptableCryptMethodProperty>;
extern template class KivCLIMethodListProperty<KivCLIAcceptableDigestMethodProperty>;

// The configuration key TransportCharEncoding, in the same pattern.
class KivCLITransportCharEncodingProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLITransportCharEncodingProperty";

    KivCLITransportCharEncodingProperty() = default;
    KivCLITransportCharEncodingProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLITransportCharEncodingProperty() override;

    static KivCLITransportCharEncodingProperty* createInstance(const std::string& name, const char** values,
                                                               bool hasDefault);

    KivCLITransportCharEncodingProperty* createClone() const override;
    void update(const std::string& text) override;
    virtual void clearEncodings();
    virtual void addEncodings(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfEncodings() const { return encodings_.size(); }
    const std::string& getEncoding(size_t index) const { return encodings_.at(index); }

private:
    void _addEncodings(const char** values);

    std::vector<std::string> encodings_;
    bool adding_ = false;
};

}  // namespace _kiv::_cli::_common::prop
