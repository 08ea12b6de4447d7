/*
 * Checks the umask split and the access grant record through their public methods. Both tests walk
 * one object through empty, loaded, copied and cleared states, so the order of the statements
 * matters.
 */
#include "security/kivp_privilege_separation_umask.h"

#include <gtest/gtest.h>

#include "foundation/rt/exceptions.h"
#include "security/kivp_privilege_separation_local_hashed_access_authz.h"

namespace {

using _kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz;
using _kiv::proto::security::KivpPrivilegeSeparationUmask;

TEST(KivpPrivilegeSeparationUmaskTest, OneAndTwoMaskForms) {
    KivpPrivilegeSeparationUmask mask;
    EXPECT_FALSE(mask.isAvailable());
    EXPECT_THROW(mask.getUmask(), luzo::_rt::LuzoIllegalStateException);
    // 0027 and 0022 share 0022, which leaves 0005 for files and nothing for directories. The
    // directory part still counts as set, so its getter returns 0000 instead of throwing.
    mask.load(0027, 0022);
    EXPECT_EQ(mask.getUmask(), 0022);
    EXPECT_EQ(mask.getFileUmask(), 0005);
    EXPECT_EQ(mask.getDirectoryUmask(), 0000);
    EXPECT_FALSE(mask.isStandard());
    // Loading one mask over the earlier pair must switch the file and directory parts off again.
    mask.load(0022);
    EXPECT_TRUE(mask.isStandard());
    EXPECT_THROW(mask.getFileUmask(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(mask.toString(), "ps_umask[1:0022, f=0:0000, d=0:0000]");
    KivpPrivilegeSeparationUmask copy(mask);
    // Clearing the source shows that the copy holds its own values.
    mask.clear();
    EXPECT_EQ(copy.getUmask(), 0022);
    EXPECT_THROW(copy.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

TEST(KivpPrivilegeSeparationUmaskTest, AuthorisationRecord) {
    KivpPrivilegeSeparationLocalHashedAccessAuthz a;
    EXPECT_FALSE(a.isDefined());
    a.setPath("/data");
    a.setWritable(true);
    a.addSpecificFile("x");
    a.addSpecificFile("y");
    EXPECT_TRUE(a.isDefined());
    EXPECT_EQ(a.getSpecificFile(1), "y");
    EXPECT_THROW(a.getSpecificFile(2), luzo::_rt::LuzoIllegalArgumentException);
    KivpPrivilegeSeparationLocalHashedAccessAuthz b;
    // The target is assigned before the source is cleared, so its right and two files must outlive
    // the source's.
    b = a;
    a.clear();
    EXPECT_FALSE(a.isDefined());
    EXPECT_EQ(a.getNumberOfSpecificFiles(), 0U);
    EXPECT_TRUE(b.getWritable());
    EXPECT_EQ(b.getNumberOfSpecificFiles(), 2U);
}

}  // namespace
