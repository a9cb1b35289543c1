#pragma once

// Where the rider level sits relative to the ride zone; the meter compares these numbers.
enum class RideZoneState : int
{
    Inside = 0,
    Outside = 1,
    FarOutside = 2,
    Gated = 3
};

constexpr int numRideZoneStates = 4;

// The states' names as reports and logs print them: "inside", "outside", "far_outside", "gated".
const char* rideZoneStateName (RideZoneState state) noexcept;

// The gate under which the ride aims at unity, and the most it boosts or cuts: the defaults of
// the rider's Floor and Range settings, and their ranges.
namespace RideLimits
{
constexpr float defaultFloorDb = -58.0f;
constexpr float lowestFloorDb = -80.0f, highestFloorDb = -30.0f;
constexpr float defaultRangeDb = 24.0f;
constexpr float smallestRangeDb = 3.0f, largestRangeDb = 24.0f;
// How far ahead the Phrase ride may hear live: the plug-in reports it as latency, and a host
// delays the rest of the mix by it.
constexpr float longestLiveLookAheadSeconds = 0.5f;
} // namespace RideLimits

struct RideCorrection
{
    float correctionDb; // gain the rider aims for, in dB, within ±rangeDb
    RideZoneState state;
};

// The rider's gain computer: places the block's level against the zone
// referenceDb ± widthDb / 2 and says how far to move it, never more than rangeDb; under floorDb
// (the gate) it aims at unity, and boosts fade out towards it. Pure, so it can be checked alone.
RideCorrection computeRideCorrection (float levelDb, float referenceDb, float widthDb,
                                      float floorDb = RideLimits::defaultFloorDb,
                                      float rangeDb = RideLimits::defaultRangeDb) noexcept;
