// The stand-in simulator's datarefs: its own typed values, plugin accessors with their refcons, lookups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "simhost/SimDatarefList.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

// The tests drive the simulator through two sides, the plugin's XPLM calls and the simhost control
// functions, and check that both see the same datarefs. That state is shared by the whole process
// and reached through free functions, so SetUp resets it before each test. Exact expected counts,
// such as three misuses, depend on starting from zero.
class SimDatarefsTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
};

// A plugin-side dataref: every accessor records the refcon it was handed.
struct Published {
    // One double backs the int, float and double accessors, so any conversion shows on the way
    // out: 2.9 stored here reads as 2 through ReadI and as 2.9f through ReadF.
    double dblValue = 0.0;
    void* pLastRefcon = nullptr;
    // Counts reads of all three types together; intWrites does the same for writes.
    int intReads = 0;
    int intWrites = 0;
};

// The accessors call this twice per access, which is harmless because it only stores the same
// pointer again. The refcon is dereferenced, so it must be the address of a live Published and not
// null.
Published* Of(void* refcon) {
    auto* published = static_cast<Published*>(refcon);
    published->pLastRefcon = refcon;
    return published;
}
int ReadI(void* refcon) {
    // The read is counted before the value is fetched, so a test can tell a call that returned 0
    // from no call at all.
    ++Of(refcon)->intReads;
    return static_cast<int>(Of(refcon)->dblValue);
}
void WriteI(void* refcon, int value) {
    ++Of(refcon)->intWrites;
    Of(refcon)->dblValue = value;
}
float ReadF(void* refcon) {
    ++Of(refcon)->intReads;
    return static_cast<float>(Of(refcon)->dblValue);
}
void WriteF(void* refcon, float value) {
    ++Of(refcon)->intWrites;
    Of(refcon)->dblValue = value;
}
double ReadD(void* refcon) {
    ++Of(refcon)->intReads;
    return Of(refcon)->dblValue;
}
void WriteD(void* refcon, double value) {
    ++Of(refcon)->intWrites;
    Of(refcon)->dblValue = value;
}
// Takes no notice of its refcon, so it can be registered with null contexts.
double Throws(void*) {
    throw std::runtime_error("accessor broke");
}

// Double only, with separate read and write contexts.
XPLMDataRef RegisterDouble(const char* name, Published* read, Published* write, int writable = 1) {
    // The slots come in read and write pairs for int, float and double, then the array accessors,
    // then the two refcons. With the int and float slots null, access through those types has
    // nothing to call.
    return XPLMRegisterDataAccessor(name, xplmType_Double, writable, nullptr, nullptr, nullptr, nullptr,
                                    ReadD, WriteD, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, read,
                                    write);
}

TEST_F(SimDatarefsTest, SimulatorDatarefsExistWithTheirTypes) {
    const struct {
        const char* name;
        XPLMDataTypeID type;
    } cases[] = {
        {"sim/flightmodel/position/latitude", xplmType_Double},
        {"sim/flightmodel/position/longitude", xplmType_Double},
        {"sim/flightmodel/position/elevation", xplmType_Double},
        {"sim/time/total_running_time_sec", xplmType_Float},
        {"sim/time/local_time_sec", xplmType_Float},
        {"sim/time/zulu_time_sec", xplmType_Float},
        {"sim/time/local_date_days", xplmType_Int},
        {"sim/graphics/view/view_x", xplmType_Float | xplmType_Double},
        {"sim/graphics/view/view_y", xplmType_Float | xplmType_Double},
        {"sim/graphics/view/view_z", xplmType_Float | xplmType_Double},
        {"sim/graphics/animation/draw_object_x", xplmType_Float},
        {"sim/graphics/animation/draw_object_y", xplmType_Float},
        {"sim/graphics/animation/draw_object_z", xplmType_Float},
        {"sim/graphics/animation/draw_object_psi", xplmType_Float},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz", xplmType_Int},
        {"sim/cockpit/radios/com1_freq_hz", xplmType_Int},
        // What plugins for X-Plane 11 read as well.
        {"sim/flightmodel/position/local_x", xplmType_Float | xplmType_Double},
        {"sim/flightmodel/position/local_vz", xplmType_Float},
        {"sim/aircraft/parts/acf_gear_deploy", xplmType_FloatArray},
        {"sim/graphics/view/world_render_type", xplmType_Int},
        {"sim/multiplayer/position/plane1_x", xplmType_Double},
        {"sim/multiplayer/position/plane19_gear_deploy", xplmType_FloatArray},
    };
    for (const auto& c : cases) {
        XPLMDataRef handle = XPLMFindDataRef(c.name);
        ASSERT_NE(handle, nullptr) << c.name;
        EXPECT_EQ(XPLMGetDataRefTypes(handle), c.type) << c.name;
        EXPECT_EQ(simhost::DatarefTypes(c.name), c.type) << c.name;
    }
    EXPECT_EQ(XPLMFindDataRef("sim/no/such/dataref"), nullptr);
}

// Values go in as doubles through the control API and come back as whatever the dataref's own type
// could hold.
TEST_F(SimDatarefsTest, TypedStorageTruncatesIntsAndRoundsFloats) {
    const struct {
        const char* name;
        double written;
        double read;
    } cases[] = {
        {"sim/cockpit2/radios/actuators/com1_frequency_hz", 12345.9, 12345.0},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz", -2.9, -2.0},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz", 1e12, 2147483647.0},
        {"sim/time/local_time_sec", 0.1, static_cast<double>(0.1f)},
        {"sim/flightmodel/position/latitude", 0.1, 0.1},
    };
    // -2.9 must become -2, which means truncation toward zero and not rounding down to -3. 1e12
    // does not fit an int and must clamp to 2147483647; a bare cast of such a value has no defined
    // result.
    for (const auto& c : cases) {
        simhost::SetDataref(c.name, c.written);
        // The comparison is exact. For the float dataref the expected value is therefore 0.1f
        // widened to double, which differs slightly from the double 0.1.
        EXPECT_EQ(simhost::GetDataref(c.name), c.read) << c.name << " <- " << c.written;
    }
    XPLMDataRef com1 = XPLMFindDataRef("sim/cockpit2/radios/actuators/com1_frequency_hz");
    XPLMSetDatai(com1, 11830);
    EXPECT_EQ(XPLMGetDatai(com1), 11830);
    // The third argument is the starting value, so the dataref can be read at once without a
    // SetDataref.
    simhost::AddSimDataref("test/float_value", xplmType_Float, 2.7);
    EXPECT_FLOAT_EQ(XPLMGetDataf(XPLMFindDataRef("test/float_value")), 2.7f);
}

TEST_F(SimDatarefsTest, ReadingASimulatorDatarefAsAnotherTypeGivesZeroAndIsFlagged) {
    // 12.5 has an exact float form, so the value can be compared without a tolerance further down.
    simhost::SetDataref("sim/time/total_running_time_sec", 12.5);
    XPLMDataRef time = XPLMFindDataRef("sim/time/total_running_time_sec");
    EXPECT_EQ(XPLMGetDatad(time), 0.0);
    EXPECT_EQ(XPLMGetDatai(time), 0);
    // A write of the wrong type must be dropped, not converted: the float read that follows still
    // gives 12.5, not 99.
    XPLMSetDatad(time, 99.0);
    EXPECT_EQ(XPLMGetDataf(time), 12.5f);
    // Two mismatched reads and one mismatched write make three. The correctly typed XPLMGetDataf
    // adds nothing.
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);
}

TEST_F(SimDatarefsTest, AccessorsAreCalledWithTheirReadAndWriteRefcons) {
    Published read;
    Published write;
    read.dblValue = 2.9;
    const XPLMDataTypeID intAll = xplmType_Int | xplmType_Float | xplmType_Double;
    XPLMDataRef handle =
        XPLMRegisterDataAccessor("tvo/test_all", intAll, 1, ReadI, WriteI, ReadF, WriteF, ReadD, WriteD,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &read, &write);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(XPLMFindDataRef("tvo/test_all"), handle);
    EXPECT_EQ(XPLMGetDataRefTypes(handle), intAll);

    // Every declared type reaches its accessor; each gets the read context.
    EXPECT_EQ(XPLMGetDatai(handle), 2);
    EXPECT_FLOAT_EQ(XPLMGetDataf(handle), 2.9f);
    EXPECT_DOUBLE_EQ(XPLMGetDatad(handle), 2.9);
    EXPECT_EQ(read.intReads, 3);
    EXPECT_EQ(read.pLastRefcon, &read);

    XPLMSetDatai(handle, 7);
    EXPECT_EQ(write.dblValue, 7.0);
    XPLMSetDataf(handle, 1.5f);
    EXPECT_EQ(write.dblValue, 1.5);
    XPLMSetDatad(handle, -3.25);
    EXPECT_EQ(write.dblValue, -3.25);
    EXPECT_EQ(write.intWrites, 3);
    EXPECT_EQ(write.pLastRefcon, &write);
    EXPECT_EQ(read.intWrites, 0);

    // The control API takes the same path, choosing the type from the mask.
    simhost::SetDataref("tvo/test_all", 4.0);
    EXPECT_EQ(write.dblValue, 4.0);
    EXPECT_DOUBLE_EQ(simhost::GetDataref("tvo/test_all"), 2.9);

    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.accessorsRegistered, 1);
    EXPECT_EQ(counts.accessorsLive, 1);
    EXPECT_EQ(counts.apiMisuses, 0);
}

// No conversion: a type the dataref does not declare reads 0 and writes nothing, though the plugin offers
// that accessor, and the caller, who was to know the type, is flagged.
TEST_F(SimDatarefsTest, TypesNotDeclaredReadZeroAndReadOnlyIgnoresWrites) {
    Published value;
    value.dblValue = 5.0;
    XPLMDataRef handle = XPLMRegisterDataAccessor("tvo/double_only", xplmType_Double, 1, ReadI, WriteI, ReadF,
                                                  WriteF, ReadD, WriteD, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, &value, &value);
    EXPECT_EQ(XPLMGetDatai(handle), 0);
    EXPECT_EQ(XPLMGetDataf(handle), 0.0f);
    XPLMSetDatai(handle, 9);
    EXPECT_EQ(value.dblValue, 5.0);
    EXPECT_EQ(value.intReads + value.intWrites, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);

    Published readOnly;
    XPLMDataRef locked = RegisterDouble("tvo/read_only", &readOnly, &readOnly, 0);
    XPLMSetDatad(locked, 8.0);
    EXPECT_EQ(readOnly.intWrites, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);  // writing a read-only dataref just does nothing
}

// Each declared type needs its read accessor, or readers of that type would reach nothing.
TEST_F(SimDatarefsTest, ADeclaredTypeWithoutItsReaderIsFlagged) {
    Published value;
    XPLMRegisterDataAccessor("tvo/float_claimed", xplmType_Float | xplmType_Double, 1, nullptr, nullptr,
                             nullptr, nullptr, ReadD, WriteD, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &value, &value);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    RegisterDouble("tvo/double_declared", &value, &value, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
}

// X-Plane lets plugins write only some of its datarefs; the simulator itself (the control API) sets all.
TEST_F(SimDatarefsTest, ReadOnlySimulatorDatarefsIgnorePluginWrites) {
    const struct {
        const char* name;
        bool writable;
    } cases[] = {
        {"sim/flightmodel/position/latitude", false},
        {"sim/flightmodel/position/longitude", false},
        {"sim/flightmodel/position/elevation", false},
        {"sim/time/total_running_time_sec", false},
        {"sim/time/local_time_sec", false},
        {"sim/time/zulu_time_sec", true},
        {"sim/time/local_date_days", true},
        {"sim/graphics/view/view_x", false},
        {"sim/graphics/animation/draw_object_psi", false},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz", true},
        {"sim/cockpit/radios/com1_freq_hz", true},
        {"sim/flightmodel/position/y_agl", false},
        {"sim/aircraft/view/acf_size_x", false},
        {"sim/aircraft/view/acf_size_z", false},
    };
    for (const auto& c : cases) {
        simhost::SetDataref(c.name, 10.0);
        EXPECT_EQ(simhost::GetDataref(c.name), 10.0) << c.name;
        XPLMDataRef handle = XPLMFindDataRef(c.name);
        const XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
        if ((types & xplmType_Double) != 0) {
            XPLMSetDatad(handle, 20.0);
        } else if ((types & xplmType_Float) != 0) {
            XPLMSetDataf(handle, 20.0f);
        } else {
            XPLMSetDatai(handle, 20);
        }
        EXPECT_EQ(simhost::GetDataref(c.name), c.writable ? 20.0 : 10.0) << c.name;
    }
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// Lookups are counted by the name asked for, so a failed search for an unknown name counts too,
// while a known name that nobody looked up stays at 0.
TEST_F(SimDatarefsTest, FindCallsAreCountedPerNameIncludingUnknownNames) {
    XPLMFindDataRef("sim/flightmodel/position/latitude");
    XPLMFindDataRef("sim/flightmodel/position/latitude");
    XPLMFindDataRef("no/such");
    simhost::GetDataref("sim/flightmodel/position/latitude");  // the control API does not count
    EXPECT_EQ(simhost::FindDataRefCalls("sim/flightmodel/position/latitude"), 2);
    EXPECT_EQ(simhost::FindDataRefCalls("no/such"), 1);
    EXPECT_EQ(simhost::FindDataRefCalls("sim/flightmodel/position/longitude"), 0);
    simhost::Reset();
    EXPECT_EQ(simhost::FindDataRefCalls("sim/flightmodel/position/latitude"), 0);
}

// Datarefs are never destroyed: an unregistered one is orphaned, still found, reads 0 and ignores writes
// until a registration of the same name revives the very handle everyone holds.
TEST_F(SimDatarefsTest, AnUnregisteredDatarefIsOrphanedUntilItsNameIsRegisteredAgain) {
    Published value;
    value.dblValue = 3.0;
    XPLMDataRef handle = RegisterDouble("tvo/going", &value, &value);
    EXPECT_EQ(XPLMIsDataRefGood(handle), 1);
    XPLMUnregisterDataAccessor(handle);
    EXPECT_EQ(XPLMFindDataRef("tvo/going"), handle);
    EXPECT_TRUE(simhost::HasDataref("tvo/going"));
    EXPECT_EQ(XPLMIsDataRefGood(handle), 0);
    EXPECT_EQ(XPLMGetDatad(handle), 0.0);
    EXPECT_EQ(XPLMGetDataRefTypes(handle), xplmType_Double);
    XPLMSetDatad(handle, 1.0);
    EXPECT_EQ(value.intReads + value.intWrites, 0);
    XPLMUnregisterDataAccessor(handle);  // twice: refused, not a crash
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);

    Published revived;
    revived.dblValue = 8.0;
    EXPECT_EQ(RegisterDouble("tvo/going", &revived, &revived), handle);
    EXPECT_EQ(XPLMIsDataRefGood(handle), 1);
    EXPECT_EQ(XPLMGetDatad(handle), 8.0);
    XPLMSetDatad(handle, 9.0);
    EXPECT_EQ(revived.dblValue, 9.0);
    EXPECT_EQ(value.intReads + value.intWrites, 0);

    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.accessorsLive, 1);
    EXPECT_EQ(counts.accessorsRegistered, 2);
    EXPECT_EQ(counts.accessorsUnregistered, 1);
    EXPECT_EQ(counts.apiMisuses, 1);
    int notAHandle = 0;
    EXPECT_EQ(XPLMIsDataRefGood(nullptr), 0);
    EXPECT_EQ(XPLMIsDataRefGood(&notAHandle), 0);
}

// Another plugin that publishes in its own enable: during the start of the plugin under test the name does
// not exist; the enable (its own, before the one under test) brings it.
TEST_F(SimDatarefsTest, AnotherPluginPublishesItsDatarefInItsEnable) {
    simhost::PublishDatarefAtEnable("other.plugin", "other/published", 42.0);
    static bool bFoundAtStart = true;
    static double dblAtEnable = 0.0;
    simhost::PluginEntryPoints entry;
    entry.start = [](char*, char*, char*) {
        bFoundAtStart = XPLMFindDataRef("other/published") != nullptr;
        return 1;
    };
    entry.enable = [] {
        dblAtEnable = XPLMGetDatad(XPLMFindDataRef("other/published"));
        return 1;
    };
    simhost::PluginDriver driver(entry);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    EXPECT_FALSE(bFoundAtStart);
    EXPECT_EQ(dblAtEnable, 42.0);
    EXPECT_NE(XPLMFindPluginBySignature("other.plugin"), XPLM_NO_PLUGIN_ID);
    driver.Stop();
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.LiveHandles(), 0);  // the other plugin's dataref is not the tested plugin's handle
    EXPECT_EQ(counts.apiMisuses, 0);
}

// A name can have several registrations, each with its own handle. Lookup by name gives the oldest
// one still registered.
TEST_F(SimDatarefsTest, ASecondRegistrationOfANameLeavesTheFirstFoundUntilItGoes) {
    Published first;
    Published second;
    first.dblValue = 1.0;
    second.dblValue = 2.0;
    XPLMDataRef handle1 = RegisterDouble("tvo/twice", &first, &first);
    XPLMDataRef handle2 = RegisterDouble("tvo/twice", &second, &second);
    ASSERT_NE(handle2, nullptr);
    EXPECT_NE(handle1, handle2);
    EXPECT_EQ(XPLMFindDataRef("tvo/twice"), handle1);
    EXPECT_EQ(XPLMGetDatad(handle2), 2.0);  // the second handle still reaches its own accessor

    // With the first gone, the second takes over the name without being registered again, so both
    // the lookup and the control API now reach 2.0.
    XPLMUnregisterDataAccessor(handle1);
    EXPECT_EQ(XPLMFindDataRef("tvo/twice"), handle2);
    EXPECT_EQ(simhost::GetDataref("tvo/twice"), 2.0);

    // Registering over the simulator's own name never shadows it.
    Published shadow;
    RegisterDouble("sim/flightmodel/position/latitude", &shadow, &shadow);
    // The position is set through the simulator, so a lookup that found the plugin's accessor
    // would give shadow's 0.0 instead of 47.5.
    simhost::SetAircraftPosition(47.5, 11.25);
    EXPECT_EQ(XPLMGetDatad(XPLMFindDataRef("sim/flightmodel/position/latitude")), 47.5);
    // The simulator's own update must not go through the plugin's WriteD either.
    EXPECT_EQ(shadow.intWrites, 0);
}

TEST_F(SimDatarefsTest, UnknownNamesAndBadHandlesAreSafe) {
    EXPECT_THROW(simhost::SetDataref("sim/no/such", 1.0), std::invalid_argument);
    EXPECT_EQ(simhost::GetDataref("sim/no/such"), 0.0);
    EXPECT_EQ(simhost::DatarefTypes("sim/no/such"), xplmType_Unknown);
    EXPECT_EQ(XPLMGetDatad(nullptr), 0.0);
    XPLMSetDatai(nullptr, 3);
    int notAHandle = 0;
    EXPECT_EQ(XPLMGetDatai(&notAHandle), 0);
    EXPECT_EQ(XPLMFindDataRef(nullptr), nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);  // null is documented as safe to read and write
}

TEST_F(SimDatarefsTest, AnExceptionFromAnAccessorIsCaughtAndCounted) {
    // Only the double read slot is filled, and both contexts are null because Throws does not use
    // one.
    XPLMDataRef handle = XPLMRegisterDataAccessor("tvo/broken", xplmType_Double, 1, nullptr, nullptr, nullptr,
                                                  nullptr, Throws, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    // The exception must end inside the simulator: the caller gets 0 and carries on.
    EXPECT_EQ(XPLMGetDatad(handle), 0.0);
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 1);
    EXPECT_NE(simhost::LogText().find("exception escaped"), std::string::npos);
}

// The two frames take local time from 86399.5 to 86399.75 and then to 86400.25, which passes
// midnight and leaves 0.25. The date moves on from day 364, the last of a 365-day year counted
// from 0, and so returns to 0.
TEST_F(SimDatarefsTest, FramesAdvanceTheClockAndLocalTimeWrapsIntoTheNextDay) {
    simhost::SetDataref("sim/time/local_time_sec", 86399.5);
    simhost::SetDataref("sim/time/local_date_days", 364);
    simhost::SetDataref("sim/time/total_running_time_sec", 100.0);
    simhost::SetDataref("sim/time/zulu_time_sec", 3600.0);
    simhost::RunFrame(0.25f);
    simhost::RunFrame(0.5f);
    EXPECT_DOUBLE_EQ(simhost::GetDataref("sim/time/total_running_time_sec"), 100.75);
    EXPECT_NEAR(simhost::GetDataref("sim/time/local_time_sec"), 0.25, 1e-3);
    EXPECT_EQ(simhost::GetDataref("sim/time/local_date_days"), 0.0);
    EXPECT_DOUBLE_EQ(simhost::GetDataref("sim/time/zulu_time_sec"), 3600.75);
    // Elapsed time is the sum of the frame times, 0.25 + 0.5, and is not affected by the 100
    // seconds written to the running-time dataref.
    EXPECT_DOUBLE_EQ(simhost::ElapsedSeconds(), 0.75);
    EXPECT_EQ(simhost::FrameNumber(), 2);
}

// Late in the day a float holds the local time to 7.8 ms: the clocks count in double and only their
// datarefs are rounded, so a minute of 60 fps frames reads a minute later, not a frame's rounding short of it
// sixty times a second.
TEST_F(SimDatarefsTest, ClocksCountInDoubleAndPublishTheirFloatRounding) {
    const double kStart = 66600.0;  // 18:30, seconds
    simhost::SetDataref("sim/time/local_time_sec", kStart);
    simhost::SetDataref("sim/time/zulu_time_sec", kStart);
    simhost::SetDataref("sim/time/total_running_time_sec", kStart);
    const float kFrame = 1.0f / 60.0f;
    double dblTrue = kStart;
    for (int frame = 1; frame <= 3600; ++frame) {
        simhost::RunFrame(kFrame);
        dblTrue += static_cast<double>(kFrame);
        if (frame % 600 == 0) {
            for (const char* name :
                 {"sim/time/local_time_sec", "sim/time/zulu_time_sec", "sim/time/total_running_time_sec"}) {
                EXPECT_EQ(simhost::GetDataref(name), static_cast<double>(static_cast<float>(dblTrue)))
                    << name << " after " << frame << " frames";
            }
        }
    }
    // A value set from outside sets the clock, and counting goes on from it.
    simhost::SetDataref("sim/time/local_time_sec", 100.0);
    simhost::RunFrame(0.5f);
    EXPECT_EQ(simhost::GetDataref("sim/time/local_time_sec"), 100.5);
}

TEST_F(SimDatarefsTest, ViewPositionGoesThroughTheLocalFrame) {
    simhost::SetLocalReference(47.0, 11.0, 500.0);
    // The view has the latitude and longitude of the reference and is 510 - 500 = 10 m higher, so
    // only y, the upward axis, differs from zero.
    simhost::SetViewPosition(47.0, 11.0, 510.0);
    EXPECT_NEAR(simhost::GetDataref("sim/graphics/view/view_x"), 0.0, 1e-9);
    EXPECT_NEAR(simhost::GetDataref("sim/graphics/view/view_y"), 10.0, 1e-9);
    EXPECT_NEAR(simhost::GetDataref("sim/graphics/view/view_z"), 0.0, 1e-9);
}

// ---- X-Plane's dataref list -------------------------------------------------------------------------------

class SimDatarefListTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
    void TearDown() override {
        simhost::PublishListedDatarefs({});
        simhost::Reset();
    }
};

TEST_F(SimDatarefListTest, TheListedDatarefsArePublishedTypedAndWritableAsListedAfterEveryReset) {
    simhost::PublishListedDatarefs(ReadDatarefList(TestDataPath("simhost/DataRefs.txt").string()));
    simhost::Reset();
    const struct {
        const char* name;
        XPLMDataTypeID type;
    } kCases[] = {
        {"sim/time/paused", xplmType_Int},
        {"sim/time/sim_speed", xplmType_Int},
        {"sim/graphics/scenery/percent_lights_on", xplmType_Float},
        {"sim/weather/aircraft/wind_now_speed_msc", xplmType_FloatArray},
        {"sim/aircraft/view/acf_ICAO", xplmType_Data},
        // Built in already: kept with the stand-in's own type and value.
        {"sim/flightmodel/position/latitude", xplmType_Double},
        {"sim/time/total_running_time_sec", xplmType_Float},
    };
    for (const auto& c : kCases) {
        XPLMDataRef dr = XPLMFindDataRef(c.name);
        ASSERT_NE(dr, nullptr) << c.name;
        EXPECT_EQ(XPLMGetDataRefTypes(dr), c.type) << c.name;
    }
    XPLMDataRef speed = XPLMFindDataRef("sim/time/sim_speed");
    XPLMDataRef paused = XPLMFindDataRef("sim/time/paused");
    EXPECT_EQ(XPLMGetDatai(paused), 0);
    XPLMSetDatai(speed, 4);
    XPLMSetDatai(paused, 1);  // read-only: nothing happens
    XPLMDataRef lights = XPLMFindDataRef("sim/graphics/scenery/percent_lights_on");
    XPLMSetDataf(lights, 0.5f);
    EXPECT_EQ(XPLMGetDatai(speed), 4);
    EXPECT_EQ(XPLMGetDatai(paused), 0);
    EXPECT_EQ(XPLMGetDataf(lights), 0.0f);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);

    simhost::PublishListedDatarefs({});
    simhost::Reset();
    EXPECT_FALSE(simhost::HasDataref("sim/weather/aircraft/wind_now_speed_msc"));
}

TEST_F(SimDatarefListTest, ALineTheListCannotHoldNamesItsFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"2 1208 header\nsim/a\tint\n", "list.txt:2: a dataref needs a name, a type and y or n"},
        {"sim/a\tint\ty\nsim/b\tstring\tn\tx\n", "list.txt:2: unknown type \"string\" of sim/b"},
        {"sim/a\tfloat[x]\ty\n", "list.txt:1: unknown type \"float[x]\""},
        {"sim/a\tint\tyes\n", "list.txt:1: writable is y or n, not \"yes\""},
    };
    for (const auto& c : kCases) {
        try {
            ParseDatarefList(c.text, "list.txt");
            ADD_FAILURE() << c.text;
        } catch (const DatarefListError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.error));
        }
    }
    // Blank-separated lines, CR LF endings and empty lines read as X-Plane's own tab-separated ones.
    const std::vector<ListedDataref> list =
        ParseDatarefList("sim/a  float[4]  y  metres  what it is\r\n\r\nsim/b\tdouble\tn\r\n", "list.txt");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].intType, xplmType_FloatArray);
    EXPECT_TRUE(list[0].bWritable);
    EXPECT_EQ(list[0].strUnits, "metres");
    EXPECT_EQ(list[1].strName, "sim/b");
    EXPECT_EQ(list[1].intType, xplmType_Double);
}

// "you must pick a prefix for your datarefs other than "sim/"" (XPLMDataAccess.h)
TEST_F(SimDatarefsTest, APluginRegisteringANameUnderSimIsFlagged) {
    Published published;
    XPLMDataRef mine = RegisterDouble("tvo/simulated", &published, &published);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    XPLMDataRef owned = RegisterDouble("sim/graphics/scenery/percent_lights_on", &published, &published);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    EXPECT_NE(simhost::LogText().find("a plugin registered sim/graphics/scenery/percent_lights_on"),
              std::string::npos);
    XPLMUnregisterDataAccessor(owned);
    XPLMUnregisterDataAccessor(mine);
}

}  // namespace
