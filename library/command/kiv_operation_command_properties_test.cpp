#include "library/command/kiv_operation_command_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command_properties_rows_test.h"
#include "library/command/kiv_transfer_command_properties.h"

namespace {

using namespace kiv::command;

template <class C>
using Rows = std::vector<kiv_command_testing::FaceRow<C, kiv_command_testing::RecordProbe<C>>>;

Rows<kiv::command::KivLinkCommandProperties> linkRows() {
    using Face = kiv::command::KivLinkCommandProperties;
    using Rec = kiv::_prop::KivLinkProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isInteractive, setInteractive, false, true),
        KIV_FACE_ROW(isNoDereference, setNoDereference, false, true),
        KIV_FACE_ROW(isSymbolic, setSymbolic, false, true),
        KIV_FACE_ROW(isLogical, setLogical, false, true),
        KIV_FACE_ROW(isPhysical, setPhysical, true, false),
        KIV_FACE_ROW(getSymlinkTargetExpandRelativeToAbsolute, setSymlinkTargetExpandRelativeToAbsolute, false, true),
        KIV_FACE_ROW(getSymlinkTargetAcceptExpandRelativeToAbsolute, setSymlinkTargetAcceptExpandRelativeToAbsolute,
            false, true),
        KIV_FACE_ROW_AS(getLinkNameOrDirectory, setLinkNameOrDirectory, getDestination, setDestination, "", "dir"),
    };
}

Rows<kiv::command::KivRenameCommandProperties> renameRows() {
    using Face = kiv::command::KivRenameCommandProperties;
    using Rec = kiv::_prop::KivRenameProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isInteractive, setInteractive, false, true),
        KIV_FACE_ROW(isNoOverwrite, setNoOverwrite, false, true),
        KIV_FACE_ROW(getDestination, setDestination, "", "Destination"),
    };
}

Rows<kiv::command::KivRemoveCommandProperties> removeRows() {
    using Face = kiv::command::KivRemoveCommandProperties;
    using Rec = kiv::_prop::KivRemoveProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isRecursive, setRecursive, false, true),
        KIV_FACE_ROW(isRemoveEmptyDirs, setRemoveEmptyDirs, false, true),
        KIV_FACE_ROW(isPromptEvery, setPromptEvery, false, true),
        KIV_FACE_ROW(isPromptOnce, setPromptOnce, false, true),
    };
}

Rows<kiv::command::KivMakeDirectoryCommandProperties> makeDirectoryRows() {
    using Face = kiv::command::KivMakeDirectoryCommandProperties;
    using Rec = kiv::_prop::KivMakeDirectoryProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isParents, setParents, false, true),
    };
}

Rows<kiv::command::KivListRawCommandProperties> listRawRows() {
    using Face = kiv::command::KivListRawCommandProperties;
    using Rec = kiv::_prop::KivListRawProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW_AS(isQueryCommandName, setQueryCommandName, isQueryType, setQueryType, false, true),
        KIV_FACE_ROW_AS(getCommandOptions, setCommandOptions, getOptions, setOptions, "", "-la"),
    };
}

Rows<kiv::command::KivChangeAttributeCommandProperties> changeAttributeRows() {
    using Face = kiv::command::KivChangeAttributeCommandProperties;
    using Rec = kiv::_prop::KivChangeAttributeProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isNoDereference, setNoDereference, false, true),
        KIV_FACE_ROW(isIgnoreLink, setIgnoreLink, true, false),
        KIV_FACE_ROW(isRecursive, setRecursive, false, true),
        KIV_FACE_ROW(isFollowCmdLinkDir, setFollowCmdLinkDir, false, true),
        KIV_FACE_ROW(isFollowAll, setFollowAll, false, true),
        KIV_FACE_ROW(isNoFollow, setNoFollow, true, false),
        KIV_FACE_ROW(isUsingModeSubstitute, setUsingModeSubstitute, false, true),
        KIV_FACE_ROW(isUsingModePlus, setUsingModePlus, false, true),
        KIV_FACE_ROW(isUsingModeMinus, setUsingModeMinus, false, true),
        KIV_FACE_ROW(getModesSubstitute, setModesSubstitute, 0, 12345),
        KIV_FACE_ROW(getModesPlus, setModesPlus, 0, 12345),
        KIV_FACE_ROW(getModesMinus, setModesMinus, 0, 12345),
        KIV_FACE_ROW(getModeModifiers, setModeModifiers, "", "u+x,g-w"),
        KIV_FACE_ROW(isUsingOwnerUidNumber, setUsingOwnerUidNumber, false, true),
        KIV_FACE_ROW(isUsingOwnerGidNumber, setUsingOwnerGidNumber, false, true),
        KIV_FACE_ROW(isUsingOwnerUidString, setUsingOwnerUidString, false, true),
        KIV_FACE_ROW(isUsingOwnerGidString, setUsingOwnerGidString, false, true),
        KIV_FACE_ROW(getUidNumber, setUidNumber, 0, 12345),
        KIV_FACE_ROW(getGidNumber, setGidNumber, 0, 12345),
        KIV_FACE_ROW(getUidString, setUidString, "", "UidString"),
        KIV_FACE_ROW(getGidString, setGidString, "", "GidString"),
    };
}

Rows<kiv::command::KivPrintWorkingDirectoryCommandProperties> printWorkingDirectoryRows() {
    using Face = kiv::command::KivPrintWorkingDirectoryCommandProperties;
    using Rec = kiv::_prop::KivPrintWorkingDirectoryProperties;
    using Probe = kiv_command_testing::RecordProbe<Face>;
    using FaceType = Face;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
    return {
        KIV_FACE_ROW(isLogical, setLogical, false, true),
        KIV_FACE_ROW(isPhysical, setPhysical, true, false),
    };
}

// Each class's own forwarders against its record; a clone carries them and the common settings,
// and changing the clone leaves the source as it was.
template <class C>
void checkClass(const Rows<C>& own) {
    using Probe = kiv_command_testing::RecordProbe<C>;
    kiv_command_testing::checkRows(own);
    Rows<C> rows = kiv_command_testing::commonRows<Probe, C>();
    rows.insert(rows.end(), own.begin(), own.end());

    std::unique_ptr<C> p(C::createInstance());
    kiv_command_testing::fillRows(rows, *p);
    std::unique_ptr<KivCommandProperties> base(p->createClone());
    ASSERT_EQ(typeid(*base), typeid(C));
    C& clone = static_cast<C&>(*base);
    kiv_command_testing::expectOthers(rows, clone, std::string(C::CLAZZ) + " clone");
    clone.setBufferSize(7);
    EXPECT_EQ(p->getBufferSize(), 12345u) << C::CLAZZ;
    std::unique_ptr<C> fresh(C::createInstance());
    kiv_command_testing::expectDefaults(rows, *fresh, std::string(C::CLAZZ) + " new object");
}

TEST(KivOperationCommandProperties, ForwardersOfEveryClass) {
    checkClass<KivLinkCommandProperties>(linkRows());
    checkClass<KivRenameCommandProperties>(renameRows());
    checkClass<KivRemoveCommandProperties>(removeRows());
    checkClass<KivMakeDirectoryCommandProperties>(makeDirectoryRows());
    checkClass<KivListRawCommandProperties>(listRawRows());
    checkClass<KivChangeAttributeCommandProperties>(changeAttributeRows());
    checkClass<KivPrintWorkingDirectoryCommandProperties>(printWorkingDirectoryRows());
}

template <class C, class R, class FA, class FC, class FG, class RA, class RC, class RG>
void checkClassTexts(FA fa, FC fc, FG fg, RA ra, RC rc, RG rg) {
    using Probe = kiv_command_testing::RecordProbe<C>;
    kiv_command_testing::checkTexts<Probe, R>(
        C::CLAZZ, [](Probe& p) -> R& { return p.record(); }, fa, fc, fg, ra, rc, rg);
}

TEST(KivOperationCommandProperties, PathListsOfEveryClass) {
    namespace kp = kiv::_prop;
    checkClassTexts<KivLinkCommandProperties, kp::KivLinkProperties>(
        &KivLinkCommandProperties::addTarget, &KivLinkCommandProperties::getNumberOfTargets,
        &KivLinkCommandProperties::getTarget, &kp::KivLinkProperties::addSource,
        &kp::KivLinkProperties::getNumberOfSources, &kp::KivLinkProperties::getSource);
    checkClassTexts<KivRenameCommandProperties, kp::KivRenameProperties>(
        &KivRenameCommandProperties::addSource, &KivRenameCommandProperties::getNumberOfSources,
        &KivRenameCommandProperties::getSource, &kp::KivRenameProperties::addSource,
        &kp::KivRenameProperties::getNumberOfSources, &kp::KivRenameProperties::getSource);
    checkClassTexts<KivRemoveCommandProperties, kp::KivRemoveProperties>(
        &KivRemoveCommandProperties::addPath, &KivRemoveCommandProperties::getNumberOfPaths,
        &KivRemoveCommandProperties::getPath, &kp::KivRemoveProperties::addPath,
        &kp::KivRemoveProperties::getNumberOfPaths, &kp::KivRemoveProperties::getPath);
    checkClassTexts<KivMakeDirectoryCommandProperties, kp::KivMakeDirectoryProperties>(
        &KivMakeDirectoryCommandProperties::addPath, &KivMakeDirectoryCommandProperties::getNumberOfPaths,
        &KivMakeDirectoryCommandProperties::getPath, &kp::KivMakeDirectoryProperties::addPath,
        &kp::KivMakeDirectoryProperties::getNumberOfPaths, &kp::KivMakeDirectoryProperties::getPath);
    checkClassTexts<KivListRawCommandProperties, kp::KivListRawProperties>(
        &KivListRawCommandProperties::addPath, &KivListRawCommandProperties::getNumberOfPaths,
        &KivListRawCommandProperties::getPath, &kp::KivListRawProperties::addPath,
        &kp::KivListRawProperties::getNumberOfPaths, &kp::KivListRawProperties::getPath);
    checkClassTexts<KivChangeAttributeCommandProperties, kp::KivChangeAttributeProperties>(
        &KivChangeAttributeCommandProperties::addPath, &KivChangeAttributeCommandProperties::getNumberOfPaths,
        &KivChangeAttributeCommandProperties::getPath, &kp::KivChangeAttributeProperties::addPath,
        &kp::KivChangeAttributeProperties::getNumberOfPaths, &kp::KivChangeAttributeProperties::getPath);
}

TEST(KivOperationCommandProperties, LinkTargetsAndName) {
    kiv_command_testing::RecordProbe<KivLinkCommandProperties> p;
    EXPECT_TRUE(p.isPhysical());
    EXPECT_FALSE(p.isLogical());
    p.addTarget("a");
    p.addTarget("b");
    EXPECT_EQ(p.getNumberOfTargets(), 2u);
    ASSERT_EQ(p.record().getNumberOfSources(), 2u);
    EXPECT_EQ(p.record().getSource(0), "a");
    EXPECT_EQ(p.record().getSource(1), "b");
    p.setLinkNameOrDirectory("d");
    EXPECT_EQ(p.record().getDestination(), "d");

    kiv_command_testing::RecordProbe<KivListRawCommandProperties> list;
    list.setQueryCommandName(true);
    EXPECT_TRUE(list.record().isQueryType());
    list.setCommandOptions("-l");
    EXPECT_EQ(list.record().getOptions(), "-l");

    kiv_command_testing::RecordProbe<KivChangeAttributeCommandProperties> change;
    EXPECT_THROW(change.setModeModifiers("u+q"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(change.record().getModeModifiers(), "");
}

TEST(KivOperationCommandProperties, FindRawHasOnlyTheCommonSettings) {
    std::unique_ptr<KivFindRawCommandProperties> p(KivFindRawCommandProperties::createInstance());
    p->setBufferSize(99);
    p->setUsername("u");
    std::unique_ptr<KivCommandProperties> clone(p->createClone());
    EXPECT_EQ(typeid(*clone), typeid(KivFindRawCommandProperties));
    EXPECT_EQ(clone->getBufferSize(), 99u);
    EXPECT_EQ(clone->getUsername(), "u");
}

TEST(KivOperationCommandProperties, RemoteOperationHoldsItsOwnCopy) {
    std::unique_ptr<KivRemoteOperationCommandProperties> remote(KivRemoteOperationCommandProperties::createInstance());
    try {
        remote->getCommandProperties();
        ADD_FAILURE() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getClazzName(), "kiv::command::KivRemoteOperationCommandProperties");
    }

    std::unique_ptr<KivRemoveCommandProperties> first(KivRemoveCommandProperties::createInstance());
    first->addPath("/one");
    std::unique_ptr<KivTransferCommandProperties> second(KivTransferCommandProperties::createInstance());
    second->addSource("/two");
    remote->setCommandProperties(*first);
    remote->setCommandProperties(*second);
    second->addSource("/later");
    const auto* held = dynamic_cast<const KivTransferCommandProperties*>(&remote->getCommandProperties());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getNumberOfSources(), 1u);

    // The held object, and the object itself, may be given back.
    remote->setCommandProperties(remote->getCommandProperties());
    held = dynamic_cast<const KivTransferCommandProperties*>(&remote->getCommandProperties());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getSource(0), "/two");
    remote->setBufferSize(55);
    remote->setCommandProperties(*remote);
    const auto* nested = dynamic_cast<const KivRemoteOperationCommandProperties*>(&remote->getCommandProperties());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getBufferSize(), 55u);
    EXPECT_NE(dynamic_cast<const KivTransferCommandProperties*>(&nested->getCommandProperties()), nullptr);

    // A clone holds its own nested copy.
    std::unique_ptr<KivRemoteOperationCommandProperties> clone(remote->createClone());
    const KivCommandProperties* clonedNested = &clone->getCommandProperties();
    EXPECT_NE(clonedNested, &remote->getCommandProperties());
    remote.reset();
    EXPECT_EQ(clone->getBufferSize(), 55u);
    EXPECT_EQ(clone->getCommandProperties().getBufferSize(), 55u);

    std::unique_ptr<KivRemoteOperationCommandProperties> empty(KivRemoteOperationCommandProperties::createInstance());
    std::unique_ptr<KivRemoteOperationCommandProperties> emptyClone(empty->createClone());
    EXPECT_THROW(emptyClone->getCommandProperties(), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
