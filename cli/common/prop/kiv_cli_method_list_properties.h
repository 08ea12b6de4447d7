#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

// The configuration key AcceptableCryptMethod: cipher method names kept in their canonical
// spelling, duplicates allowed. The first add after creation or resetAdding() replaces the
// list; later ones append. Values come only through addMethods.
class KivCLIAcceptableCryptMethodProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIAcceptableCryptMethodProperty";

    KivCLIAcceptableCryptMethodProperty() = default;
    KivCLIAcceptableCryptMethodProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLIAcceptableCryptMethodProperty() override;

    // values: null-terminated; null counts as none.
    static KivCLIAcceptableCryptMethodProperty* createInstance(const std::string& name, const char** values,
                                                               bool hasDefault);

    KivCLIAcceptableCryptMethodProperty* createClone() const override;
    // Raises LuzoRuntimeException: a list is not read from one text.
    void update(const std::string& text) override;
    virtual void clearMethods();
    // An unknown name raises KivCLIPropertyException with code 54; the names before it stay.
    virtual void addMethods(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfMethods() const { return methods_.size(); }
    const std::string& getMethod(size_t index) const { return methods_.at(index); }
    bool hasMethod(const std::string& name) const;

private:
    void _addMethods(const char** values);

    std::vector<std::string> methods_;
    bool adding_ = false;
};

// The configuration key AcceptableDigestMethod: digest names kept in their canonical
// spelling. The first add after creation or resetAdding() replaces the list; later ones
// append. Values come only through addMethods.
class KivCLIAcceptableDigestMethodProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIAcceptableDigestMethodProperty";

    KivCLIAcceptableDigestMethodProperty() = default;
    KivCLIAcceptableDigestMethodProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLIAcceptableDigestMethodProperty() override;

    // values: null-terminated; null counts as none.
    static KivCLIAcceptableDigestMethodProperty* createInstance(const std::string& name, const char** values,
                                                                bool hasDefault);

    KivCLIAcceptableDigestMethodProperty* createClone() const override;
    // Raises LuzoRuntimeException: a list is not read from one text.
    void update(const std::string& text) override;
    virtual void clearMethods();
    // An unknown name raises KivCLIPropertyException with code 54; the names before it stay.
    virtual void addMethods(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfMethods() const { return methods_.size(); }
    const std::string& getMethod(size_t index) const { return methods_.at(index); }
    bool hasMethod(const std::string& name) const;

private:
    void _addMethods(const char** values);

    std::vector<std::string> methods_;
    bool adding_ = false;
};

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
