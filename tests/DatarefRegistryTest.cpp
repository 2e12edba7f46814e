#include "datarefs/DatarefRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "datarefs/Operand.h"
#include "simhost/SimHost.h"

namespace {

// The registry's globals outlive a test; every test starts from a fresh simulator and an empty registry.
class DatarefRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { Clean(); }
    // Cleaning comes before the count is read, so a test may end with registrations in place; what
    // must hold is that releasing them leaves no accessor behind.
    void TearDown() override {
        Clean();
        EXPECT_EQ(simhost::GetCounts().accessorsLive, 0);
    }
    static void Clean() {
        // Registrations are withdrawn while the simulator still knows them, and only then is it
        // reset. The cache goes too, or a handle found in one test could be used against the fresh
        // simulator of the next.
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }
};

TEST_F(DatarefRegistryTest, RegisteredDatarefStartsAtZeroAndServesEveryType) {
    RegisterDataref("tvo/test/value");
    ASSERT_TRUE(simhost::HasDataref("tvo/test/value"));
    // The simulator converts no types: every type with an accessor is declared.
    EXPECT_EQ(simhost::DatarefTypes("tvo/test/value"), xplmType_Int | xplmType_Float | xplmType_Double);
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 1);
    XPLMDataRef dr = XPLMFindDataRef("tvo/test/value");
    EXPECT_EQ(XPLMGetDatad(dr), 0.0);

    // One double behind all three accessors: int reads truncate toward zero.
    const struct {
        double dblWritten;
        int intRead;
        float fltRead;
    } cases[] = {{2.9, 2, 2.9f},
                 {-2.9, -2, -2.9f},
                 {0.5, 0, 0.5f},
                 {1e12, 2147483647, 1e12f},
                 {-1e12, -2147483647 - 1, -1e12f}};
    for (const auto& c : cases) {
        XPLMSetDatad(dr, c.dblWritten);
        EXPECT_EQ(XPLMGetDatad(dr), c.dblWritten);
        EXPECT_EQ(XPLMGetDatai(dr), c.intRead) << c.dblWritten;
        EXPECT_EQ(XPLMGetDataf(dr), c.fltRead) << c.dblWritten;
    }
    XPLMSetDatai(dr, 7);
    EXPECT_EQ(XPLMGetDatad(dr), 7.0);
    XPLMSetDataf(dr, 1.25f);
    EXPECT_EQ(XPLMGetDatad(dr), 1.25);
    XPLMSetDatad(dr, NAN);
    EXPECT_EQ(XPLMGetDatai(dr), 0);  // not undefined behaviour
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// A name a reload dropped leaves an orphan in the simulator. Declared again, it is not someone else's to
// share: it is registered again, which revives the handle held by everyone who looked it up.
TEST_F(DatarefRegistryTest, ANameWithdrawnAndDeclaredAgainIsRegisteredAgain) {
    RegisterDataref("tvo/test/dropped");
    XPLMDataRef drHeld = XPLMFindDataRef("tvo/test/dropped");
    SetDatarefValue("tvo/test/dropped", 4.0);
    UnregisterPackageDatarefsExcept({});
    EXPECT_EQ(GetDatarefValue("tvo/test/dropped"), 0.0);
    EXPECT_EQ(XPLMIsDataRefGood(drHeld), 0);

    RegisterDataref("tvo/test/dropped");
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 1);
    EXPECT_EQ(GetDatarefValue("tvo/test/dropped"), 0.0);  // fresh storage
    SetDatarefValue("tvo/test/dropped", 6.0);
    EXPECT_EQ(XPLMGetDatad(drHeld), 6.0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// An operand naming one of the plugin's own datarefs reads and writes its storage without the simulator in
// between: what it writes the simulator reads, what others write it reads, and once the registration is
// withdrawn (the storage freed) it holds nothing of the old storage: it reads the orphan's 0, writes nothing,
// and serves the storage of the name declared again.
TEST_F(DatarefRegistryTest, AnOperandOfThePluginsOwnDatarefFollowsItsRegistration) {
    RegisterDataref("tvo/test/own");
    const Operand target("tvo/test/own", Operand::As::Name);
    const XPLMDataRef drOwn = XPLMFindDataRef("tvo/test/own");
    target.Write(5.0);
    EXPECT_EQ(XPLMGetDatad(drOwn), 5.0);
    XPLMSetDatai(drOwn, 7);
    EXPECT_EQ(target.Read(), 7.0);

    UnregisterPackageDatarefsExcept({});
    EXPECT_EQ(target.Read(), 0.0);
    target.Write(9.0);
    EXPECT_EQ(XPLMGetDatad(drOwn), 0.0);

    RegisterDataref("tvo/test/own");
    target.Write(3.0);
    EXPECT_EQ(XPLMGetDatad(XPLMFindDataRef("tvo/test/own")), 3.0);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
}

// Names packages declare during the start are looked up at the enable, when other plugins have published
// theirs; the plugin's own, registered before MarkPluginDatarefs, and names declared after the enable are
// registered at once.
TEST_F(DatarefRegistryTest, NamesDeclaredDuringTheStartAreLookedUpAtTheEnable) {
    RegisterDataref("tvo/test/own");
    EXPECT_TRUE(simhost::HasDataref("tvo/test/own"));
    MarkPluginDatarefs();
    RegisterDataref("other/plugin/level");
    RegisterDataref("tvo/test/package");
    RegisterDataref("tvo/test/dropped_before_enable");
    EXPECT_FALSE(simhost::HasDataref("tvo/test/package"));
    UnregisterPackageDatarefsExcept({"other/plugin/level", "tvo/test/package"});

    simhost::AddSimDataref("other/plugin/level", xplmType_Double, 21.0);
    ResolveDeclaredDatarefs();
    EXPECT_EQ(GetDatarefValue("other/plugin/level"), 21.0);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/package"));
    EXPECT_FALSE(simhost::HasDataref("tvo/test/dropped_before_enable"));
    EXPECT_EQ(simhost::GetCounts().accessorsRegistered, 2);
    RegisterDataref("tvo/test/later");
    EXPECT_TRUE(simhost::HasDataref("tvo/test/later"));
}

TEST_F(DatarefRegistryTest, ExistingNamesAreSharedNotShadowed) {
    simhost::AddSimDataref("other/plugin/float", xplmType_Float, 4.5);
    RegisterDataref("other/plugin/float");
    RegisterDataref("sim/time/local_time_sec");
    // Both names already exist in the simulator, so registering them must publish no accessor that
    // would hide the real owner.
    EXPECT_EQ(simhost::GetCounts().accessorsRegistered, 0);

    SetDatarefValue("other/plugin/float", 8.25);
    EXPECT_EQ(simhost::GetDataref("other/plugin/float"), 8.25);

    // Registering one of our own names twice keeps the first storage and its value.
    RegisterDataref("tvo/test/twice");
    SetDatarefValue("tvo/test/twice", 3.0);
    RegisterDataref("tvo/test/twice");
    EXPECT_EQ(simhost::GetCounts().accessorsRegistered, 1);
    EXPECT_EQ(GetDatarefValue("tvo/test/twice"), 3.0);
    // Only the registry's own name has an entry here: neither the two names owned elsewhere nor
    // the repeated registration added one.
    EXPECT_EQ(vctDrefRefcons.size(), 1u);
}

TEST_F(DatarefRegistryTest, ValuesByNameFollowTheRichestType) {
    simhost::AddSimDataref("test/int", xplmType_Int, 0);
    simhost::AddSimDataref("test/float", xplmType_Float, 0);
    simhost::AddSimDataref("test/double", xplmType_Double, 0);
    simhost::AddSimDataref("test/int_float", xplmType_Int | xplmType_Float, 0);
    simhost::AddSimDataref("test/array", xplmType_FloatArray, 0);

    SetDatarefValue("test/int", 3.7);
    SetDatarefValue("test/float", 0.1);
    SetDatarefValue("test/double", 0.1);
    SetDatarefValue("test/int_float", 3.7);
    SetDatarefValue("test/array", 5.0);
    SetDatarefValue("test/missing", 5.0);  // nothing to write, and no failure

    EXPECT_EQ(GetDatarefValue("test/int"), 3.0);
    // 0.1 has no exact float, so what comes back is the float nearest to it, widened to double,
    // and that differs from 0.1.
    EXPECT_EQ(GetDatarefValue("test/float"), static_cast<double>(0.1f));
    EXPECT_EQ(GetDatarefValue("test/double"), 0.1);
    // Float wins over int when a dataref offers both: 3.7 comes back as a float instead of being
    // cut to 3.
    EXPECT_EQ(GetDatarefValue("test/int_float"), static_cast<double>(3.7f));
    // An array offers none of the scalar types, so the write was dropped and the read gives 0.
    EXPECT_EQ(GetDatarefValue("test/array"), 0.0);
    EXPECT_EQ(GetDatarefValue("test/missing"), 0.0);
    EXPECT_FALSE(simhost::HasDataref("test/missing"));

    // Truncation goes toward zero; rounding down would give -4.
    SetDatarefValue("test/int", -3.7);
    EXPECT_EQ(GetDatarefValue("test/int"), -3.0);
    SetDatarefValue("test/int", 1e20);  // saturates instead of undefined behaviour
    EXPECT_EQ(GetDatarefValue("test/int"), 2147483647.0);
}

TEST_F(DatarefRegistryTest, KnownNamesAreAskedOnceUnknownNamesOnceUntilDatarefsMayHaveCome) {
    simhost::AddSimDataref("test/known", xplmType_Float, 1.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetDatarefValue("test/known"), 1.5);
        EXPECT_EQ(GetOperandValue("test/unknown"), 0.0);
    }
    EXPECT_EQ(simhost::FindDataRefCalls("test/known"), 1);
    EXPECT_EQ(simhost::FindDataRefCalls("test/unknown"), 1);

    // A name that appears later (another plugin registers it) is found once datarefs may have come: a second
    // of frames later, when X-Plane says datarefs were added, or when this plugin registers one.
    struct Case {
        const char* name;
        std::function<void()> fnChange;
    };
    const Case cases[] = {
        {"a second of frames",
         [] {
             NoteDatarefTime(0.6f);
             NoteDatarefTime(0.4f);
         }},
        {"datarefs added", [] { DatarefsMayHaveChanged(); }},
        {"a registration of ours", [] { RegisterDataref("test/ours"); }},
    };
    int intValue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string strName = "test/later_" + std::to_string(++intValue);
        EXPECT_EQ(GetOperandValue(strName), 0.0);
        simhost::AddSimDataref(strName, xplmType_Double, intValue);
        NoteDatarefTime(0.5f);
        EXPECT_EQ(GetOperandValue(strName), 0.0) << "not looked up again within the second";
        c.fnChange();
        EXPECT_EQ(GetOperandValue(strName), intValue);
        EXPECT_EQ(GetOperandValue(strName), intValue);
        EXPECT_EQ(simhost::FindDataRefCalls(strName), 2);
    }
}

TEST_F(DatarefRegistryTest, CacheStaysSortedAndFindsEveryName) {
    const char* chrNames[] = {"m/one", "a/two", "z/three", "b/four", "m/five"};
    double dblValue = 1.0;
    for (const char* chrName : chrNames) {
        simhost::AddSimDataref(chrName, xplmType_Double, dblValue);
        dblValue += 1.0;
        GetDref(chrName);
    }
    ASSERT_EQ(mapCachedDrefs.size(), 5u);
    dblValue = 1.0;
    for (const char* chrName : chrNames) {
        EXPECT_EQ(GetDatarefValue(chrName), dblValue) << chrName;
        EXPECT_EQ(simhost::FindDataRefCalls(chrName), 1) << chrName;
        dblValue += 1.0;
    }
}

TEST_F(DatarefRegistryTest, OperandLiteralsAndNames) {
    simhost::AddSimDataref("test/float", xplmType_Float, 2.5);
    simhost::AddSimDataref("-5", xplmType_Double, 42.0);  // a name that looks like a negative number
    const struct {
        const char* chrOperand;
        double dblValue;
    } cases[] = {
        {"12.5", 12.5}, {".5", 0.5},     {"3abc", 3.0},       {"1e3", 1000.0}, {".", 0.0},     {"!5", 0.0},
        {"1e999", 0.0}, {"", 0.0},       {"0x10", 16.0},      {"5.", 5.0},     {"-5", 42.0},   {"+5", 0.0},
        {" 5", 0.0},    {"1e-400", 0.0}, {"test/float", 2.5}, {"007", 7.0},    {"1.5,2", 1.5}, {"9e", 9.0},
    };
    // A leading digit or point makes a literal, and the longest numeric start counts: "3abc" gives
    // 3, "1.5,2" stops at the comma, "9e" drops the unfinished exponent. "1e999" is out of range
    // and gives 0. A leading minus does not make a literal, so "-5" yields the dataref's 42.
    for (const auto& c : cases) {
        EXPECT_EQ(GetOperandValue(c.chrOperand), c.dblValue) << "operand '" << c.chrOperand << "'";
    }
    // Literals are never looked up as names.
    EXPECT_EQ(simhost::FindDataRefCalls("!5"), 0);
    EXPECT_EQ(simhost::FindDataRefCalls("12.5"), 0);
    // A leading plus makes the operand a name: it is looked up once, not found, and so reads 0.
    EXPECT_EQ(simhost::FindDataRefCalls("+5"), 1);
}

TEST_F(DatarefRegistryTest, PerObjectTimeOffsetsByPositionAndHeading) {
    RegisterPerObjTimeDataref("tvo/test/obj_time");
    EXPECT_EQ(simhost::DatarefTypes("tvo/test/obj_time"), xplmType_Float);

    simhost::SetDataref("sim/time/total_running_time_sec", 100.0);
    // The first row works out as 1500 - 700 + 90 = 890, added to the running time of 100 to give
    // 990. The second is -300 + 50 = -250, taken as 250, which gives 350.
    const struct {
        float fltX, fltY, fltZ, fltPsi;
        double dblTime;
    } cases[] = {
        {1500, 0, -700, 90, 990.0},  // 890 after the thousands are dropped
        {-300, 0, 0, 50, 350.0},     // a negative sum counts by its size
        {0, 0, 0, 0, 100.0},
        {999, 0, 0, 1, 100.0},  // exactly a thousand wraps to 0
    };
    for (const auto& c : cases) {
        simhost::SetDataref("sim/graphics/animation/draw_object_x", c.fltX);
        simhost::SetDataref("sim/graphics/animation/draw_object_y", c.fltY);
        simhost::SetDataref("sim/graphics/animation/draw_object_z", c.fltZ);
        simhost::SetDataref("sim/graphics/animation/draw_object_psi", c.fltPsi);
        EXPECT_FLOAT_EQ(static_cast<float>(simhost::GetDataref("tvo/test/obj_time")),
                        static_cast<float>(c.dblTime))
            << c.fltX << "," << c.fltY << "," << c.fltZ << "," << c.fltPsi;
    }
    // The clock runs on with the simulator's.
    simhost::SetDataref("sim/time/total_running_time_sec", 160.0);
    // The last row left the object with an offset of 0, so the result is the running time alone.
    EXPECT_FLOAT_EQ(static_cast<float>(simhost::GetDataref("tvo/test/obj_time")), 160.0f);
}

TEST_F(DatarefRegistryTest, StopWithdrawsRegistrationsBeforeFreeingStorage) {
    RegisterDataref("tvo/test/a");
    RegisterDataref("tvo/test/b");
    RegisterPerObjTimeDataref("tvo/test/time");
    SetDatarefValue("tvo/test/a", 5.0);  // also caches our own handle
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 3);

    DeleteAllDrefRefcons();
    EXPECT_TRUE(vctDrefRefcons.empty());
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 0);
    // Reads and writes after stop reach no freed storage (the sanitizer build would catch that): the
    // names stay, orphaned.
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/a")), 0);
    EXPECT_EQ(simhost::GetDataref("tvo/test/a"), 0.0);
    EXPECT_EQ(simhost::GetDataref("tvo/test/time"), 0.0);
    EXPECT_EQ(GetDatarefValue("tvo/test/a"), 0.0);
    SetDatarefValue("tvo/test/b", 1.0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);

    // A second start registers afresh and is served by the new storage.
    RegisterDataref("tvo/test/a");
    EXPECT_EQ(GetDatarefValue("tvo/test/a"), 0.0);
    SetDatarefValue("tvo/test/a", 2.0);
    EXPECT_EQ(simhost::GetDataref("tvo/test/a"), 2.0);
    DeleteAllDrefRefcons();
    DeleteAllDrefRefcons();  // nothing left to release
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 0);
}

}  // namespace
