// The spacing pass against the straightforward one it replaces: every object compared with every other
// object of its route, and of the route it is about to enter, in object-list order. On randomised traffic
// (ties, shared spots, oncoming objects, routes with different spacings, branches into spaced routes) both
// must give bit-identical gaps and speeds, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "anim/SpacingIndex.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Waypoint;
using anim_test::Wp;

// The nearest object ahead of obj (within 45 degrees of its heading) among the objects of one route, in
// list order; an object at the same distance later in the list wins.
void ReferenceNearestAhead(const ObjectPackage& pkg, AnimObj& obj, std::size_t route, bool bSkipSamePlace,
                           std::size_t* ulAhead) {
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        const AnimObj& other = pkg.vctAnimObjs[i];
        if (!other.bActive || other.ulRoute != route) {
            continue;
        }
        if (bSkipSamePlace && other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance) {
            continue;
        }
        double dblBearing =
            GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
        if (GetHeadingDifference(dblBearing, obj.dblDrawnHeading) > 45.0) {
            continue;
        }
        double dblGap =
            GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
        if (obj.fltNearestGap == -1.0f || dblGap <= obj.fltNearestGap) {
            obj.fltNearestGap = static_cast<float>(dblGap);
            obj.fltFollowSpeed = other.fltSpeed;
            *ulAhead = i;
        }
    }
}

// The quadratic pass, kept as the reference: it reacts within 5 minimum spacings and otherwise leaves the
// object not following. Of two objects that follow each other, the one earlier in the list then follows
// nothing.
void ReferenceSpacing(ObjectPackage& pkg) {
    std::vector<std::size_t> vctAhead(pkg.vctAnimObjs.size(), AnimObj::NoIndex);
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        AnimObj& obj = pkg.vctAnimObjs[i];
        std::size_t& ulAhead = vctAhead[i];
        if (!obj.bActive || obj.ulRoute >= pkg.vctRoutes.size()) {
            continue;
        }
        float fltSpacing = pkg.vctRoutes[obj.ulRoute].fltMinSpacing;
        if (fltSpacing < 0.0f) {
            continue;
        }
        obj.fltNearestGap = -1.0f;
        ReferenceNearestAhead(pkg, obj, obj.ulRoute, true, &ulAhead);
        if (obj.ulNextRoute != AnimObj::NoIndex && obj.ulNextRoute != obj.ulRoute &&
            pkg.vctRoutes.at(obj.ulNextRoute).fltMinSpacing > 0.0f) {
            ReferenceNearestAhead(pkg, obj, obj.ulNextRoute, false, &ulAhead);
        }
        float fltGap = obj.fltNearestGap - fltSpacing;
        if (obj.fltNearestGap == -1.0f || fltGap >= 4.0f * fltSpacing) {
            obj.fltNearestGap = -1.0f;
            obj.fltFollowGap = -1.0f;
            obj.fltFollowSpeed = 0.0f;
            ulAhead = AnimObj::NoIndex;
            continue;
        }
        obj.fltFollowGap = fltGap;
        if (obj.fltSpeed > obj.fltFollowSpeed) {
            float fltShare = fltGap / (4.0f * fltSpacing);
            obj.fltFollowSpeed *= fltShare * fltShare;
        }
        if (fltGap <= 0.0f) {
            obj.fltFollowGap = 0.0f;
            obj.fltFollowSpeed = 0.0f;
        }
    }
    for (std::size_t i = 0; i < vctAhead.size(); ++i) {
        std::size_t j = vctAhead[i];
        if (j != AnimObj::NoIndex && j > i && vctAhead[j] == i) {
            AnimObj& obj = pkg.vctAnimObjs[i];
            obj.fltNearestGap = -1.0f;
            obj.fltFollowGap = -1.0f;
            obj.fltFollowSpeed = 0.0f;
        }
    }
}

// Bit patterns, so that -0 and 0 or two NaNs are told apart.
std::uint32_t Bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
std::uint64_t Bits(double d) {
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The fields the spacing pass writes, and those movement derives from them.
::testing::AssertionResult SameObjects(const std::vector<AnimObj>& expected,
                                       const std::vector<AnimObj>& actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << expected.size() << " objects against " << actual.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AnimObj& e = expected[i];
        const AnimObj& a = actual[i];
        bool bSame =
            Bits(e.fltNearestGap) == Bits(a.fltNearestGap) && Bits(e.fltFollowGap) == Bits(a.fltFollowGap) &&
            Bits(e.fltFollowSpeed) == Bits(a.fltFollowSpeed) && Bits(e.fltSpeed) == Bits(a.fltSpeed) &&
            Bits(e.fltAccel) == Bits(a.fltAccel) && Bits(e.dblDistance) == Bits(a.dblDistance) &&
            Bits(e.dblDrawnLat) == Bits(a.dblDrawnLat) && Bits(e.dblDrawnLon) == Bits(a.dblDrawnLon) &&
            e.ulRoute == a.ulRoute && e.ulLeg == a.ulLeg && e.bActive == a.bActive &&
            e.bFollowBraked == a.bFollowBraked;
        if (!bSame) {
            return ::testing::AssertionFailure()
                   << "object " << i << ": nearest " << e.fltNearestGap << " / " << a.fltNearestGap
                   << ", follow gap " << e.fltFollowGap << " / " << a.fltFollowGap << ", follow speed "
                   << e.fltFollowSpeed << " / " << a.fltFollowSpeed << ", speed " << e.fltSpeed << " / "
                   << a.fltSpeed;
        }
    }
    return ::testing::AssertionSuccess();
}

// The reference pass and the index each run on the same objects: whether the index leaves them as the
// reference does. The reference's result is kept in pExpected when asked for.
::testing::AssertionResult IndexMatchesReference(SpacingIndex& index, ObjectPackage& pkg,
                                                 const std::vector<AnimObj>& vctObjects,
                                                 std::vector<AnimObj>* pExpected = nullptr) {
    pkg.vctAnimObjs = vctObjects;
    ReferenceSpacing(pkg);
    std::vector<AnimObj> vctExpected = pkg.vctAnimObjs;
    pkg.vctAnimObjs = vctObjects;
    index.Update(pkg);
    ::testing::AssertionResult result = SameObjects(vctExpected, pkg.vctAnimObjs);
    if (pExpected != nullptr) {
        *pExpected = std::move(vctExpected);
    }
    return result;
}

ParamBranch AlwaysTo(int intRoute) {
    ParamBranch branch;
    branch.intRoute = intRoute;
    branch.strOperand1 = "1";
    branch.chrOperator = '=';
    branch.strOperand2 = "1";
    return branch;
}

// A small town: a main road with a stop that branches into a side road with a wider spacing, a loop that
// crosses the main road, a road right beside it with no spacing, an oncoming road, and one without spacing.
class SpacingEquivalenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RouteSetup main;
        main.fltMinSpacing = 10.0f;
        std::vector<Waypoint> road = {Wp(0, 0, 54.0f), Wp(0, 300, 54.0f, 4.0f), Wp(0, 600, 36.0f), Wp(0, 900),
                                      Wp(0, 1800)};
        road[2].branch = AlwaysTo(1);
        scene.AddRoute(road, main);

        RouteSetup side;
        side.fltMinSpacing = 20.0f;
        scene.AddRoute({Wp(0, 600, 30.0f), Wp(250, 650, 50.0f), Wp(250, 2500)}, side);

        RouteSetup loop;
        loop.bOneWay = false;
        loop.fltMinSpacing = 8.0f;
        scene.AddRoute({Wp(-120, 200, 25.0f), Wp(120, 200, 40.0f), Wp(120, 420), Wp(-120, 420, 20.0f, 2.0f)},
                       loop);

        RouteSetup beside;
        beside.fltMinSpacing = 0.0f;
        scene.AddRoute({Wp(4, 0, 60.0f), Wp(4, 1800, 60.0f)}, beside);

        RouteSetup oncoming;
        oncoming.fltMinSpacing = 15.0f;
        scene.AddRoute({Wp(-4, 1800, 50.0f), Wp(-4, 0, 50.0f)}, oncoming);

        RouteSetup unspaced;
        scene.AddRoute({Wp(-300, 350), Wp(300, 350)}, unspaced);
        scene.ProbeAll();
    }

    // An object on the main road's fourth leg, dblAt metres into it, facing along it or back.
    AnimObj PlacedOnMainRoad(double dblAt, float fltSpeed, bool bFacingBack = false) const {
        const AnimLeg& leg = scene.pkg.vctRoutes[0].vctLegs[3];
        AnimObj obj;
        obj.ulRoute = 0;
        obj.ulLeg = 3;
        obj.ulNextRoute = 0;
        obj.dblDistance = dblAt;
        leg.GetPosition(&dblAt, &obj.dblDrawnLat, &obj.dblDrawnLon, nullptr, nullptr, nullptr);
        obj.dblDrawnHeading = bFacingBack ? std::fmod(leg.fltHeading + 180.0, 360.0) : leg.fltHeading;
        obj.fltSpeed = fltSpeed;
        return obj;
    }

    AnimScene scene;
    SpacingIndex index;
};

// A random object somewhere on a route, drawn near its leg, with a heading that may point anywhere.
AnimObj RandomObject(const ObjectPackage& pkg, std::mt19937& rng, const std::vector<AnimObj>& earlier) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    AnimObj obj;
    obj.ulRoute = rng() % pkg.vctRoutes.size();
    const Route& route = pkg.vctRoutes[obj.ulRoute];
    obj.ulLeg = rng() % route.vctLegs.size();
    const AnimLeg& leg = route.vctLegs[obj.ulLeg];
    // Crowded: only the first 150 m of each leg.
    obj.dblDistance = std::floor(unit(rng) * std::min(leg.dblLength, 150.0));
    double t = obj.dblDistance / leg.dblLength;
    obj.dblDrawnLat = leg.dblFromLat + leg.dblDeltaLat * t + (unit(rng) - 0.5) * 4e-5;
    obj.dblDrawnLon = leg.dblFromLon + leg.dblDeltaLon * t + (unit(rng) - 0.5) * 4e-5;
    obj.dblDrawnHeading =
        ResolveHeading(leg.fltHeading + (unit(rng) < 0.8 ? (unit(rng) - 0.5) * 120.0 : unit(rng) * 360.0));
    obj.fltSpeed = static_cast<float>(std::floor(unit(rng) * 8.0) * 2.5);  // repeated speeds
    obj.ulNextRoute = rng() % 3 == 0 ? rng() % pkg.vctRoutes.size() : obj.ulRoute;
    obj.ulNextLeg = 0;
    obj.bActive = rng() % 20 != 0;
    obj.fltFollowGap = unit(rng) < 0.5 ? 3.0f : -1.0f;  // left over from an earlier frame
    obj.fltFollowSpeed = 7.0f;
    if (!earlier.empty() && rng() % 3 == 0) {
        // The very spot of an earlier object: a tie in distance; with the same route, leg and distance the
        // object that is skipped as standing on the same place; on another route, entering the earlier
        // object's route, the object that is not skipped there.
        const AnimObj& twin = earlier[rng() % earlier.size()];
        obj.dblDrawnLat = twin.dblDrawnLat;
        obj.dblDrawnLon = twin.dblDrawnLon;
        switch (rng() % 3) {
            case 0:
                obj.ulRoute = twin.ulRoute;
                obj.ulLeg = twin.ulLeg;
                obj.dblDistance = twin.dblDistance;
                break;
            case 1:
                obj.ulLeg = twin.ulLeg;
                obj.dblDistance = twin.dblDistance;
                obj.ulNextRoute = twin.ulRoute;
                break;
            default:
                break;
        }
    }
    return obj;
}

TEST_F(SpacingEquivalenceTest, RandomTrafficGivesTheSameGapsAndSpeeds) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<AnimObj> vctObjects;
        std::size_t ulCount = 20 + rng() % 400;
        for (std::size_t i = 0; i < ulCount; ++i) {
            vctObjects.push_back(RandomObject(scene.pkg, rng, vctObjects));
        }
        ASSERT_TRUE(IndexMatchesReference(index, scene.pkg, vctObjects));
    }
}

TEST_F(SpacingEquivalenceTest, ChangesBetweenPassesGiveTheSameResult) {
    // The index keeps its lanes from one pass to the next while the same objects stay on the same routes:
    // whatever else changed in between must show in the next pass as it does in the reference (or, for an
    // object without a position, which the reference does not leave out, as in an index that starts afresh).
    struct Change {
        const char* name;
        std::function<void(ObjectPackage&)> apply;
        bool bFreshIndexDecides = false;
    };
    auto firstActive = [](ObjectPackage& pkg, std::size_t route) -> AnimObj& {
        for (AnimObj& obj : pkg.vctAnimObjs) {
            if (obj.bActive && obj.ulRoute == route) {
                return obj;
            }
        }
        return pkg.vctAnimObjs.front();
    };
    const std::vector<Change> vctChanges = {
        {"every object moves a little",
         [](ObjectPackage& pkg) {
             for (AnimObj& obj : pkg.vctAnimObjs) {
                 obj.dblDrawnLat += 2e-5 * std::sin(static_cast<double>(obj.ulLeg + obj.ulRoute));
             }
         }},
        {"an object stops", [&](ObjectPackage& pkg) { firstActive(pkg, 0).bActive = false; }},
        {"an inactive object starts",
         [](ObjectPackage& pkg) {
             for (AnimObj& obj : pkg.vctAnimObjs) {
                 if (!obj.bActive) {
                     obj.bActive = true;
                     return;
                 }
             }
         }},
        {"an object changes route", [&](ObjectPackage& pkg) { firstActive(pkg, 0).ulRoute = 4; }},
        {"an object loses its position",
         [&](ObjectPackage& pkg) {
             firstActive(pkg, 2).dblDrawnLon = std::numeric_limits<double>::quiet_NaN();
         },
         true},
        {"a route's spacing is switched off",
         [](ObjectPackage& pkg) { pkg.vctRoutes[2].fltMinSpacing = -1.0f; }},
        {"a route's spacing drops to zero",
         [](ObjectPackage& pkg) { pkg.vctRoutes[0].fltMinSpacing = 0.0f; }},
        {"a route's spacing widens", [](ObjectPackage& pkg) { pkg.vctRoutes[0].fltMinSpacing = 30.0f; }},
        {"a route without spacing gets one",
         [](ObjectPackage& pkg) { pkg.vctRoutes[5].fltMinSpacing = 12.0f; }},
        {"two objects of different routes swap places in the list",
         [&](ObjectPackage& pkg) { std::swap(firstActive(pkg, 0), firstActive(pkg, 4)); }},
    };
    const std::vector<Route> vctRoutes = scene.pkg.vctRoutes;
    for (const Change& change : vctChanges) {
        SCOPED_TRACE(change.name);
        std::mt19937 rng(77);
        std::vector<AnimObj> vctObjects;
        for (int i = 0; i < 300; ++i) {
            vctObjects.push_back(RandomObject(scene.pkg, rng, vctObjects));
        }
        SpacingIndex fresh;
        scene.pkg.vctRoutes = vctRoutes;
        scene.pkg.vctAnimObjs = vctObjects;
        fresh.Update(scene.pkg);
        fresh.Update(scene.pkg);  // the objects as filed, kept in place

        change.apply(scene.pkg);
        std::vector<AnimObj> vctChanged = scene.pkg.vctAnimObjs;
        if (change.bFreshIndexDecides) {
            SpacingIndex().Update(scene.pkg);
        } else {
            ReferenceSpacing(scene.pkg);
        }
        std::vector<AnimObj> vctExpected = scene.pkg.vctAnimObjs;
        scene.pkg.vctAnimObjs = vctChanged;
        fresh.Update(scene.pkg);
        EXPECT_TRUE(SameObjects(vctExpected, scene.pkg.vctAnimObjs));
    }
    scene.pkg.vctRoutes = vctRoutes;
}

TEST_F(SpacingEquivalenceTest, ANextRouteThatDoesNotExistIsReportedAfterQuietPasses) {
    std::mt19937 rng(5);
    std::vector<AnimObj> vctObjects;
    for (int i = 0; i < 100; ++i) {
        vctObjects.push_back(RandomObject(scene.pkg, rng, vctObjects));
    }
    scene.pkg.vctAnimObjs = vctObjects;
    index.Update(scene.pkg);
    index.Update(scene.pkg);
    // Both an object that follows and one on a route without spacing (where nothing else is looked at).
    for (std::size_t route : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE("route " + std::to_string(route));
        scene.pkg.vctAnimObjs = vctObjects;
        for (AnimObj& obj : scene.pkg.vctAnimObjs) {
            if (obj.bActive && obj.ulRoute == route) {
                obj.ulNextRoute = 99;
                break;
            }
        }
        EXPECT_THROW(index.Update(scene.pkg), std::out_of_range);
        // Once the route is right again, the pass that follows is whole.
        EXPECT_TRUE(IndexMatchesReference(index, scene.pkg, vctObjects));
    }
}

TEST_F(SpacingEquivalenceTest, ObjectsOnTheEdgeOfReactionDistanceGiveTheSameResult) {
    // Pairs on the main road whose gap is within a few parts in a million of 5 spacings (50 m): the last
    // distances that still count and the first that no longer do. Pairs lie 120 m apart, out of each
    // other's reach.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-4e-6, 4e-6);
    auto placed = [this](double dblAt) { return PlacedOnMainRoad(dblAt, 12.0f); };
    int intFollowing = 0;
    int intNotFollowing = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<AnimObj> vctObjects;
        for (int k = 0; k < 7; ++k) {
            double dblBack = 10.0 + k * 120.0;
            AnimObj back = placed(dblBack);
            AnimObj probe = placed(dblBack + 50.0);
            // Along-leg metres and great-circle metres differ slightly: scale so the gap is 50 m.
            double dblScale = 50.0 / GetWorldDistance(back.dblDrawnLat, back.dblDrawnLon, probe.dblDrawnLat,
                                                      probe.dblDrawnLon);
            vctObjects.push_back(back);
            vctObjects.push_back(placed(dblBack + 50.0 * dblScale * (1.0 + jitter(rng))));
        }
        std::vector<AnimObj> vctExpected;
        ASSERT_TRUE(IndexMatchesReference(index, scene.pkg, vctObjects, &vctExpected)) << "trial " << trial;
        for (std::size_t k = 0; k < vctExpected.size(); k += 2) {
            (vctExpected[k].fltFollowGap != -1.0f ? intFollowing : intNotFollowing) += 1;
        }
    }
    // Both sides of the edge were met.
    EXPECT_GT(intFollowing, 100);
    EXPECT_GT(intNotFollowing, 100);
}

TEST_F(SpacingEquivalenceTest, ObjectsOnTheEdgeOfTheConeAheadGiveTheSameResult) {
    // One object 20 m from a follower, at bearings sweeping across 45 degrees either side of the follower's
    // heading in steps of about a tenth of a microradian: the last bearings that still count as ahead and
    // the first that do not. Follower and object pairs lie 100 m apart, out of each other's reach.
    int intAhead = 0;
    int intAside = 0;
    for (double dblHeading : {0.0, 137.25, 359.5}) {
        for (double dblSide : {-1.0, 1.0}) {
            std::vector<AnimObj> vctObjects;
            for (int k = -60; k <= 60; ++k) {
                double dblOffset = k * 1e-7;  // radians
                double dblBearing = (dblHeading + dblSide * 45.0) * kDegToRad + dblOffset;
                AnimObj follower;
                follower.ulRoute = 0;
                follower.ulNextRoute = 0;
                follower.dblDistance = vctObjects.size();
                anim_test::LatLon at = anim_test::At(0.0, 100.0 * (k + 60));
                follower.dblDrawnLat = at.lat;
                follower.dblDrawnLon = at.lon;
                follower.dblDrawnHeading = dblHeading;
                follower.fltSpeed = 12.0f;
                AnimObj ahead = follower;
                ahead.dblDistance += 0.5;
                ahead.fltSpeed = 3.0f;
                GetWorldOffset(at.lat, at.lon, 20.0 * std::sin(dblBearing), 20.0 * std::cos(dblBearing),
                               &ahead.dblDrawnLat, &ahead.dblDrawnLon);
                vctObjects.push_back(follower);
                vctObjects.push_back(ahead);
            }
            std::vector<AnimObj> vctExpected;
            ASSERT_TRUE(IndexMatchesReference(index, scene.pkg, vctObjects, &vctExpected))
                << "heading " << dblHeading;
            for (std::size_t i = 0; i < vctExpected.size(); i += 2) {
                (vctExpected[i].fltFollowGap != -1.0f ? intAhead : intAside) += 1;
            }
        }
    }
    // Both sides of the edge were met.
    EXPECT_GT(intAhead, 50);
    EXPECT_GT(intAside, 50);
}

// Runs one frame of spacing and movement over a list of objects.
template <typename Pass>
void Frame(ObjectPackage& pkg, std::vector<AnimObj>& vctObjects, Pass pass) {
    pkg.vctAnimObjs.swap(vctObjects);
    pass(pkg);
    for (AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            obj.Animate(pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
        }
    }
    pkg.vctAnimObjs.swap(vctObjects);
}

TEST_F(SpacingEquivalenceTest, TrafficMovesTheSameFrameAfterFrame) {
    // Queues build up behind the stop on the main road and on the loop, and objects branch into the side
    // road: the same spawns run once with each pass, and every object must move identically.
    std::mt19937 rng(2024);
    std::vector<AnimObj> vctReference;
    std::vector<AnimObj> vctIndexed;
    int intFollowing = 0;
    for (int frame = 0; frame < 900; ++frame) {
        for (int route : {0, 2, 3, 4}) {
            if (rng() % 25 == 0) {
                AnimObj obj = scene.MakeObject(route);
                vctReference.push_back(obj);
                vctIndexed.push_back(obj);
            }
        }
        Frame(scene.pkg, vctReference, ReferenceSpacing);
        Frame(scene.pkg, vctIndexed, [this](ObjectPackage& pkg) { index.Update(pkg); });
        ASSERT_TRUE(SameObjects(vctReference, vctIndexed)) << "frame " << frame;
        for (const AnimObj& obj : vctIndexed) {
            intFollowing += obj.fltFollowGap != -1.0f ? 1 : 0;
        }
    }
    // The traffic really queued: many object-frames were spent following.
    EXPECT_GT(intFollowing, 1000);
}

TEST_F(SpacingEquivalenceTest, AFollowerNoLongerFollowsOnceTheObjectAheadIsOutOfReach) {
    // The follower matched the speed of an object 20 m ahead last frame, so it kept its follow gap without
    // braking; now the nearest object ahead is a slow one 200 m away. It must not brake for it as if it were
    // still 20 m ahead.
    auto placed = [this](double dblAt, float fltSpeed) { return PlacedOnMainRoad(dblAt, fltSpeed); };
    AnimObj follower = placed(10.0, 15.0f);
    follower.fltFollowGap = 10.0f;
    follower.fltFollowSpeed = 15.0f;
    scene.pkg.vctAnimObjs = {follower, placed(210.0, 2.0f)};
    index.Update(scene.pkg);
    EXPECT_EQ(scene.pkg.vctAnimObjs[0].fltFollowGap, -1.0f);
    EXPECT_EQ(scene.pkg.vctAnimObjs[0].fltNearestGap, -1.0f);

    // Within reach again, it follows: 30 m ahead with a spacing of 10 gives a follow gap of 20 m and the
    // leader's speed scaled by (20 / 40)^2.
    scene.pkg.vctAnimObjs = {placed(10.0, 15.0f), placed(40.0, 8.0f)};
    index.Update(scene.pkg);
    EXPECT_NEAR(scene.pkg.vctAnimObjs[0].fltNearestGap, 30.0f, 0.01f);
    EXPECT_NEAR(scene.pkg.vctAnimObjs[0].fltFollowGap, 20.0f, 0.01f);
    EXPECT_NEAR(scene.pkg.vctAnimObjs[0].fltFollowSpeed, 2.0f, 0.01f);
}

TEST_F(SpacingEquivalenceTest, OfTwoObjectsComingAtEachOtherTheEarlierInTheListDrivesOn) {
    // Two objects 30 m apart on one leg, facing each other: each is the other's nearest object ahead. Were
    // both to follow, each would slow to the other's speed and both would stand for good. The one earlier
    // in the list follows nothing; the other follows it, whichever way round they are listed.
    auto placed = [this](double dblAt, bool bFacingBack) {
        return PlacedOnMainRoad(dblAt, 10.0f, bFacingBack);
    };
    for (bool bForwardFirst : {true, false}) {
        SCOPED_TRACE(bForwardFirst ? "the one facing along the leg first" : "the one facing back first");
        AnimObj forward = placed(10.0, false);
        AnimObj back = placed(40.0, true);
        scene.pkg.vctAnimObjs =
            bForwardFirst ? std::vector<AnimObj>{forward, back} : std::vector<AnimObj>{back, forward};
        index.Update(scene.pkg);
        const AnimObj& first = scene.pkg.vctAnimObjs[0];
        const AnimObj& second = scene.pkg.vctAnimObjs[1];
        EXPECT_EQ(first.fltNearestGap, -1.0f);
        EXPECT_EQ(first.fltFollowGap, -1.0f);
        EXPECT_EQ(first.ulFollowing, AnimObj::NoIndex);
        EXPECT_NEAR(second.fltNearestGap, 30.0f, 0.01f);
        EXPECT_NEAR(second.fltFollowGap, 20.0f, 0.01f);
        EXPECT_EQ(second.ulFollowing, 0u);
    }
}

TEST_F(SpacingEquivalenceTest, ObjectsWithoutAPositionTakePartInNothing) {
    auto placed = [this](double dblAt) { return PlacedOnMainRoad(dblAt, 10.0f); };
    const double dblNaN = std::numeric_limits<double>::quiet_NaN();
    const double dblInf = std::numeric_limits<double>::infinity();
    struct Broken {
        const char* name;
        double dblLat;
        double dblLon;
    };
    for (const Broken& broken : {Broken{"NaN latitude", dblNaN, 8.0}, Broken{"NaN longitude", 47.0, dblNaN},
                                 Broken{"infinite longitude", 47.0, dblInf}}) {
        SCOPED_TRACE(broken.name);
        AnimObj lost = placed(25.0);
        lost.dblDrawnLat = broken.dblLat;
        lost.dblDrawnLon = broken.dblLon;
        lost.fltFollowGap = 4.0f;
        // The lost object first in the list, where it could block the real leader 20 m ahead of the follower.
        scene.pkg.vctAnimObjs = {lost, placed(10.0), placed(30.0)};
        index.Update(scene.pkg);
        EXPECT_EQ(scene.pkg.vctAnimObjs[0].fltFollowGap, -1.0f);
        EXPECT_NEAR(scene.pkg.vctAnimObjs[1].fltNearestGap, 20.0f, 0.01f);
    }
}

}  // namespace
