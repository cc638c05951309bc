/*
 * Builds the game's maps in code: one town, a tower floor for each entry in a table of bands and a
 * dungeon for each entry in another table. A builder creates a MapDesign, lays ground and walls,
 * reserves areas with KeepClear, then adds portals, props and spawners, and moves the design into
 * the LevelDesign it returns. The MapDesign is the shared state: the helpers change it in place
 * and ask it which cells are open or reserved. Order therefore matters, as random placement avoids
 * only what has already been placed or reserved, and a later Paint covers an earlier one.
 */
#include "levels.h"

#include <cmath>

namespace spire::assets {
namespace {

using namespace spire::world;

// Nearest open, clear-of-objects cell to (x, y), searching outwards.
std::pair<int, int> OpenNear(const MapDesign& d, int x, int y) {
    // Ring r holds the cells whose larger offset is exactly r, so r = 0 tests the cell itself and
    // no cell is tested twice. Distance is counted in rings, so a diagonal neighbour ranks with a
    // straight one; within a ring the lowest y wins, then the lowest x.
    for (int r = 0; r < 12; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (std::max(std::abs(dx), std::abs(dy)) == r && d.Open(x + dx, y + dy))
                    return {x + dx, y + dy};
    // With no open cell up to 11 cells away, the requested cell comes back although it is not
    // open.
    return {x, y};
}

// The position is a wish: the spawner moves to the nearest open cell. Call this after the walls
// and water are in place, since the search sees only the map as it is now. Only the spawner's own
// cell is tested, not the cells within its range.
void Spawner(MapDesign& d, const std::string& mob, int x, int y, double count, double range) {
    const auto [sx, sy] = OpenNear(d, x, y);
    d.AddPoint("MobSpawner", mob + "Spawner", static_cast<float>(sx), static_cast<float>(sy),
               {Text("MobName", mob), Float("spawnCount", count), Float("spawnRange", range),
                Float("checkTimerCap", 1)});
}

// A teleporter on a paved pad with its destination marker.
void Portal(MapDesign& d, const std::string& name, float x, float y, std::vector<Property> settings,
            float destX, float destY) {
    // The destination goes in first because the teleporter refers to it by the number AddPoint
    // returns.
    const int dest = d.AddPoint("DestinationPosition", name + "Destination", destX, destY);
    settings.push_back(ObjectRef("DestinationPosition", dest));
    // The casts cut off fractions while the Block call below rounds, so the pad and the blocked
    // cell share a centre only if x and y are whole, as they are for every caller here.
    d.Paint(static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x) + 1,
            static_cast<int>(y) + 1, kPaving);
    // Reserves one cell more than the pad on each side. A portal at (4, 6) has its pad on 3..5 by
    // 5..7 and reserves 2..6 by 4..8.
    d.KeepClear(static_cast<int>(x) - 2, static_cast<int>(y) - 2, static_cast<int>(x) + 2,
                static_cast<int>(y) + 2);
    d.AddRect("Teleporter", name, x, y, 1.4f, 1.0f, std::move(settings));
    d.Block(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Props at random open cells (not on paths, not kept clear).
void ScatterProps(MapDesign& d, const std::vector<std::string>& sprites, int count, float footW,
                  float footH) {
    // The count is an upper limit. Each prop has 40 tries on average, so a crowded map ends with
    // fewer props instead of looping forever.
    for (int n = 0, tries = 0; n < count && tries < count * 40; ++tries) {
        const int x = d.Range(d.MinX() + 2, d.MaxX() - 2), y = d.Range(d.MinY() + 2, d.MaxY() - 3);
        bool ok = true;
        // The whole 3x3 block must be open and unreserved, which keeps a prop one cell further
        // from roads than their reserved strip. With rows 33 to 36 reserved for the street, the
        // nearest rows a prop can take are 31 and 38.
        for (int dy = -1; dy <= 1 && ok; ++dy)
            for (int dx = -1; dx <= 1 && ok; ++dx)
                ok = d.Open(x + dx, y + dy) && !d.IsClear(x + dx, y + dy);
        if (!ok) continue;
        // A name listed twice is twice as likely: Tree, Tree, Pine gives two trees to one pine on
        // average. The list must not be empty, because its size is the divisor.
        d.AddProp(sprites[d.Next() % sprites.size()], static_cast<float>(x),
                  static_cast<float>(y) - 0.3f, footW, footH);
        // Reserving the prop's own cell spaces out the later ones through the 3x3 test: after a
        // prop at (10, 5), centres from 9 to 11 by 4 to 6 are refused.
        d.KeepClear(x, y, x, y);
        ++n;
    }
}

// The tag is used both as the object's name and as a property. The reserved 3x3 block is centred
// on the truncated position, so y = 40.6 reserves rows 39 to 41.
void Character(MapDesign& d, const std::string& tag, const std::string& label, float x, float y,
               const std::string& armour, const std::string& weapon) {
    d.AddRect(
        "ServiceCharacter", tag, x, y, 0.8f, 1.3f,
        {Text("tag", tag), Text("label", label), Text("armour", armour), Text("weapon", weapon)});
    d.KeepClear(static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x) + 1,
                static_cast<int>(y) + 1);
}

// --- the town ---

LevelDesign Town() {
    MapDesign d("terrain-town", "Town", -10, -8, 74, 44, 1);
    // Covers the whole map, so it has to run before the border and everything else that is not
    // plain floor.
    d.Fill(-10, -8, 74, 44, Cell::Floor);
    d.Border(2);

    // The gate shrine around the origin, where the free dungeon doors wait: walled in, so
    // nobody walks into a free door by accident.
    d.Fill(-4, -3, 4, 3, Cell::Wall);
    // The paving takes -3..3 by -2..1 out of a wall block of -4..4 by -3..3. What remains of the
    // block is one cell thick at the sides and the south, and two at the north, as y grows
    // northwards.
    d.Paint(-3, -2, 3, 1, kPaving);
    d.Paint(0, 0, 0, 0, kPavingRune);
    d.KeepClear(-6, -5, 6, 5);
    d.Paint(-6, -5, 6, -4, kPath);
    // All ten doors stand on the same spot, the origin, and differ only in their name and
    // SceneObjectNumber, 1 to 10.
    for (int i = 0; i < 10; ++i)
        d.AddRect("DungeonDoor", "DungeonDoor" + std::to_string(i + 1), 0, 0, 1.4f, 1.7f,
                  {Int("SceneObjectNumber", i + 1)});
    d.AddProp("Brazier", -5.5f, -4.2f, 0.6f, 0.4f);
    d.AddProp("Brazier", 5.5f, -4.2f, 0.6f, 0.4f);

    // Roads: the long east-west street to the plaza, two north-south lanes, the south road.
    d.Paint(-7, 34, 50, 35, kPath);
    d.Paint(20, -5, 21, 42, kPath);
    d.Paint(8, -5, 9, 34, kPath);
    d.Paint(-7, 10, 72, 11, kPath);
    d.Paint(60, 11, 62, 26, kPath);
    for (int x = -6; x <= 50; x += 7) d.Paint(x, 34, x + 1, 35, kPathWorn);
    // Each road reserves at least one cell beyond its edges, so that the trees and boulders
    // scattered at the end stay off it.
    d.KeepClear(-8, 33, 50, 36);
    d.KeepClear(19, -6, 22, 43);
    d.KeepClear(7, -6, 10, 35);
    d.KeepClear(-8, 9, 73, 12);
    d.KeepClear(59, 9, 63, 27);

    // The plaza with the respawn rune at (61, 35) and the fountain to its north.
    d.Paint(50, 26, 72, 43, kPaving);
    d.Paint(61, 35, 61, 35, kPavingRune);
    // A border of path round the plaza, and flower beds at its corners.
    for (int x = 50; x <= 72; ++x) {
        d.Paint(x, 26, x, 26, kPathWorn);
        d.Paint(x, 43, x, 43, kPathWorn);
    }
    // Reserving holds back only code that asks for it, such as ScatterProps. The fountain, stalls
    // and lamps below are placed at fixed points inside this area.
    d.KeepClear(49, 25, 73, 43);
    d.AddProp("Fountain", 61, 38.6f, 2.4f, 1.0f);
    // Flower beds and trees at the plaza's corners, crates by the stalls.
    for (int bx : {52, 68})
        for (int by : {28, 31}) {
            d.Paint(bx, by, bx + 1, by, kGroundAccent);
            d.SetDetail(bx, by, kFlowers);
            d.SetDetail(bx + 1, by, kBush);
        }
    d.AddProp("Tree", 50.6f, 29.7f, 0.8f, 0.5f);
    d.AddProp("Tree", 71.4f, 29.7f, 0.8f, 0.5f);
    d.AddProp("Crate", 58.2f, 41.4f, 0.7f, 0.4f);
    d.AddProp("Barrel", 63.8f, 41.4f, 0.6f, 0.4f);
    d.AddProp("Crate", 68.2f, 41.4f, 0.7f, 0.4f);

    // Service characters around the plaza, each with a thing of their trade.
    Character(d, "Blacksmith", "Blacksmith", 53, 36, "LeatherArmour", "IronSword");
    d.AddProp("Anvil", 54.4f, 35.6f, 0.9f, 0.4f);
    d.AddProp("Brazier", 51.7f, 37.2f, 0.6f, 0.4f);
    Character(d, "SuppliesMerchant", "Supplies Merchant", 56, 40.6f, "ThiefClothes", "HermitWand");
    d.AddProp("Stall", 56, 41.3f, 2.0f, 0.7f);
    Character(d, "GearMerchant", "Gear Merchant", 66, 40.6f, "IronArmour", "KnightSword");
    d.AddProp("StallBlue", 66, 41.3f, 2.0f, 0.7f);
    Character(d, "TowerManager", "Tower Manager", 69, 34, "RoyalGuard", "KnightSword");
    d.AddProp("Banner", 70.3f, 34.3f, 0.4f, 0.3f);
    d.AddProp("Banner", 67.7f, 34.3f, 0.4f, 0.3f);
    Character(d, "Zeus", "Zeus", 61, 29, "MageRobe", "CrystalWand");
    d.AddProp("Statue", 58.6f, 28.6f, 1.0f, 0.5f);
    d.AddProp("Statue", 63.4f, 28.6f, 1.0f, 0.5f);
    for (float x : {51.f, 71.f})
        for (float y : {27.f, 42.f}) d.AddProp("Lamp", x, y, 0.4f, 0.3f);

    // Houses along the street, with their barrels and crates.
    const int houses[][4] = {{-6, 38, -1, 41}, {2, 38, 7, 41},   {12, 38, 17, 41}, {24, 38, 30, 41},
                             {33, 38, 39, 41}, {-6, 27, -1, 31}, {12, 27, 17, 31}, {24, 26, 29, 31},
                             {40, 26, 46, 31}, {24, 14, 29, 18}, {44, 14, 50, 18}, {64, 14, 70, 18},
                             {-6, 14, 3, 18}};
    for (const auto& h : houses) {
        d.Fill(h[0], h[1], h[2], h[3], Cell::House);
        d.KeepClear(h[0] - 1, h[1] - 1, h[2] + 1, h[3] + 1);
        // Integer division drops the half towards zero: a house from 2 to 7 has its door at 4, one
        // from -6 to -1 at -3.
        const int door = (h[0] + h[2]) / 2;
        d.SetDetail(door, h[1], kHouseDoor);
        // Every second column from the one after the corner, leaving out the door and its two
        // neighbours. A house from 24 to 30 has its door at 27 and windows at 25 and 29; one from
        // 12 to 17 has its door at 14 and gets none, since 13 and 15 both touch it.
        for (int x = h[0] + 1; x < h[2]; x += 2)
            if (x != door && x != door - 1 && x != door + 1) d.SetDetail(x, h[1], kWindow);
        d.Paint(door, h[1] - 1, door, h[1] - 1, kPathWorn);
        d.AddProp(d.Next() % 2 ? "Barrel" : "Crate", static_cast<float>(h[0]) + 0.2f,
                  static_cast<float>(h[1]) - 0.9f, 0.7f, 0.4f);
    }
    for (int x = -4; x <= 48; x += 8)
        d.AddProp("Lamp", static_cast<float>(x) + 0.5f, 36.6f, 0.4f, 0.3f);

    // The pond south-east of the lanes, a well, and the market crates.
    d.FillDisc(36.5f, 3.5f, 4.6f, Cell::Water);
    // The pond reaches from about 32 to 41 in x and from -1 to 8 in y, so this leaves a free bank
    // around it.
    d.KeepClear(30, -3, 42, 9);
    d.AddProp("Well", 14, 22, 1.3f, 0.6f);
    d.KeepClear(12, 20, 16, 24);

    // In-town teleporters: from the south road to the plaza's west gate and back.
    Portal(d, "PlazaTeleporter", 4, 6, {Int("TeleportPrice", 0)}, 47.5f, 33);
    // Each of the two portals sends the player to a point near the other one but off its pad, so
    // that nobody arrives on top of a teleporter.
    Portal(d, "GateTeleporter", 47, 29, {Int("TeleportPrice", 0)}, 4, 8.5f);

    // Comes after every KeepClear of the town; an area reserved later could already have a tree in
    // it.
    ScatterProps(d, {"Tree", "Tree", "Pine"}, 70, 0.8f, 0.5f);
    ScatterProps(d, {"Boulder"}, 6, 1.0f, 0.5f);
    d.ScatterGround(0.35);
    d.ScatterOverlays({kFlowers, kFlowers, kBush, kRock}, 0.05);
    // The start cell repeats the position of the plaza's rune, so the two must be moved together.
    return {"Arena", std::move(d), 61, 35};
}

// --- tower floors ---

struct FloorBand {
    const char* scene;
    const char* theme;
    const char* mobs[2];
    std::vector<std::string> props;  // solid props scattered over the floor
    std::vector<int> overlays;
    int pools;  // water (or lava) pools
    int ruins;  // wall pieces
    uint32_t seed;
};

// Paths, landing and portals are reserved first, then pools, ruins and props fill what is left,
// and the spawners look for open cells last. Moving a random step ahead of the reservations could
// put water or a wall across the way up.
LevelDesign TowerFloor(const FloorBand& band) {
    MapDesign d(band.theme, "TowerField", -22, -15, 22, 15, band.seed);
    d.Fill(-22, -15, 22, 15, Cell::Floor);
    d.Border(2);

    // The way up at a far corner, reached by a path from the landing: along x, then along y.
    const int corner = static_cast<int>(band.seed % 4);
    // The lowest bit of the corner chooses east or west, the next one north or south. Seed 11
    // gives corner 3 and (17, 10), seed 22 gives 2 and (-17, 10), seed 44 gives 0 and (-17, -9).
    // Changing a band's seed can therefore move its way up.
    const int ux = corner % 2 ? 17 : -17, uy = corner / 2 ? 10 : -9;
    for (int x = std::min(0, ux); x <= std::max(0, ux); ++x)
        d.Paint(x, 0, x, 1, x % 5 ? kPath : kPathWorn);
    for (int y = std::min(0, uy); y <= std::max(0, uy); ++y)
        d.Paint(ux, y, ux + 1, y, y % 5 ? kPath : kPathWorn);
    d.KeepClear(std::min(0, ux) - 1, -1, std::max(0, ux) + 1, 2);
    d.KeepClear(ux - 1, std::min(0, uy) - 1, ux + 2, std::max(0, uy) + 1);
    // The landing at the origin, with the way down beside it.
    d.Paint(-2, -2, 2, 2, kPaving);
    d.Paint(0, 0, 0, 0, kPavingRune);
    // Much wider than the paving, so no pool, ruin or scattered prop crowds the place where
    // players land.
    d.KeepClear(-6, -6, 6, 6);

    Portal(d, "TownTeleporter", -5, 3, {Int("TeleportPrice", 0), Bool("FloorTeleporter", true)}, -5,
           1.5f);
    // Unlike in the town, the marker of a floor teleporter lies just south of its own pad, not at
    // the far end of the trip.
    Portal(d, "UpstairsTeleporter", static_cast<float>(ux), static_cast<float>(uy),
           {Int("TeleportPrice", 0), Bool("FloorTeleporter", true), Bool("Upstairs", true)},
           static_cast<float>(ux), static_cast<float>(uy) - 1.5f);

    // Pools and broken walls away from the paths.
    for (int n = 0, tries = 0; n < band.pools && tries < 200; ++tries) {
        const int x = d.Range(-16, 16), y = d.Range(-10, 10);
        bool ok = true;
        // Tests a 9x9 block, large enough for the whole pool. At the largest radius, 3.1, the
        // second disc reaches 1.5 + 2.17 = 3.67 cells east of the centre, still inside the 4
        // tested.
        for (int dy = -4; dy <= 4 && ok; ++dy)
            for (int dx = -4; dx <= 4 && ok; ++dx)
                ok = !d.IsClear(x + dx, y + dy) && d.At(x + dx, y + dy) == Cell::Floor;
        if (!ok) continue;
        const float radius = 2.3f + static_cast<float>(d.Next() % 3) * 0.4f;
        d.FillDisc(static_cast<float>(x), static_cast<float>(y), radius, Cell::Water);
        d.FillDisc(static_cast<float>(x) + 1.5f, static_cast<float>(y) - 1, radius * 0.7f,
                   Cell::Water);
        // Two pools end up at least 9 cells apart along x or y: one at x = 0 reserves up to 4, and
        // the next tests from 4 below its own centre.
        d.KeepClear(x - 4, y - 4, x + 4, y + 4);
        ++n;
    }
    // As with the pools, tries are limited, so a floor may get fewer ruins than its band asks for.
    for (int n = 0, tries = 0; n < band.ruins && tries < 300; ++tries) {
        // Both ends of a fill are included, so w = 2 makes a wall three cells wide. Drawing the
        // size first lets the position below be limited to keep x + w within 18.
        const int w = d.Range(2, 5), h = d.Range(1, 2);
        const int x = d.Range(-18, 18 - w), y = d.Range(-12, 12 - h);
        bool ok = true;
        // Tests two cells around the wall while only one is reserved afterwards, which leaves at
        // least three free cells between two ruins, enough to walk through.
        for (int dy = -2; dy <= h + 2 && ok; ++dy)
            for (int dx = -2; dx <= w + 2 && ok; ++dx)
                ok = !d.IsClear(x + dx, y + dy) && d.At(x + dx, y + dy) == Cell::Floor;
        if (!ok) continue;
        d.Fill(x, y, x + w, y + h, Cell::Wall);
        d.KeepClear(x - 1, y - 1, x + w + 1, y + h + 1);
        ++n;
    }
    ScatterProps(d, band.props, 26, 0.8f, 0.5f);
    d.AddProp("Brazier", -2.8f, -2.8f, 0.6f, 0.4f);
    d.AddProp("Brazier", 2.8f, -2.8f, 0.6f, 0.4f);

    // Four spawner spots, one in each quarter, alternating the band's monsters.
    const int spots[4][2] = {{-12, 8}, {12, 8}, {-12, -8}, {12, -8}};
    // With this order of spots, the band's first monster gets both western quarters and its second
    // both eastern ones.
    for (int i = 0; i < 4; ++i) Spawner(d, band.mobs[i % 2], spots[i][0], spots[i][1], 3, 4);

    d.ScatterGround(0.4);
    d.ScatterOverlays(band.overlays, 0.05);
    return {band.scene, std::move(d), 0, 0};
}

// --- dungeons ---

struct DungeonType {
    const char* scene;
    const char* theme;
    const char* mobs[2];
    const char* boss;
    std::vector<std::string> props;
    std::vector<int> overlays;
    int floorTile;  // the rooms' floor
    uint32_t seed;
};

// No floor is filled here: rooms and corridors are painted, then walls are raised around them.
// Painting that extends the floor must therefore come before WallAroundFloor; what is painted
// after it stays inside the hall.
LevelDesign Dungeon(const DungeonType& type) {
    MapDesign d(type.theme, "DungeonField", -27, -19, 27, 19, type.seed);
    struct Room {
        int x0, y0, x1, y1;
    };
    // The hall at the origin, then rooms placed around it, each joined to the one before.
    std::vector<Room> rooms{{-5, -4, 5, 4}};
    // Stops at six rooms, the hall included, or after 400 tries, so there may be fewer. The code
    // below copes with that, but a dungeon left with only its hall would have no spawners and no
    // boss.
    for (int tries = 0; rooms.size() < 6 && tries < 400; ++tries) {
        const int w = d.Range(6, 10), h = d.Range(5, 8);
        const int x0 = d.Range(-24, 24 - w), y0 = d.Range(-16, 15 - h);
        bool ok = true;
        // Refuses a room unless at least four cells separate it from each earlier one along x or
        // y. East of the hall, which ends at x = 5, a room may start at x = 10. The gap leaves
        // space for walls between them.
        for (const Room& r : rooms)
            if (x0 <= r.x1 + 4 && x0 + w >= r.x0 - 4 && y0 <= r.y1 + 4 && y0 + h >= r.y0 - 4)
                ok = false;
        if (ok) rooms.push_back({x0, y0, x0 + w, y0 + h});
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        const Room& r = rooms[i];
        d.Paint(r.x0, r.y0, r.x1, r.y1, type.floorTile);
        if (i == 0) continue;
        const Room& from = rooms[i - 1];
        const int ax = (from.x0 + from.x1) / 2, ay = (from.y0 + from.y1) / 2;
        const int bx = (r.x0 + r.x1) / 2, by = (r.y0 + r.y1) / 2;
        // An L-shaped corridor three cells wide, along x on the earlier room's row, then along y
        // on the new room's column. From (0, 0) to (14, 9) it paints 0..14 by -1..1, then 13..15
        // by 0..9. As each room is joined to the one before, all of them can be reached from the
        // hall.
        d.Paint(std::min(ax, bx), ay - 1, std::max(ax, bx), ay + 1, kPath);
        d.Paint(bx - 1, std::min(ay, by), bx + 1, std::max(ay, by), kPath);
    }
    // Corridors run from centre to centre and may cross other rooms, so the room floors are
    // painted again over them.
    for (const Room& r : rooms) d.Paint(r.x0, r.y0, r.x1, r.y1, type.floorTile);
    d.WallAroundFloor();

    // The hall: a carpet to the exit, braziers, the landing rune.
    d.Paint(-1, 0, 1, 3, kCarpet);
    // The carpet covers the origin too, so the rune has to be painted after it.
    d.Paint(0, 0, 0, 0, kPavingRune);
    d.KeepClear(-3, -3, 3, 4);
    Portal(d, "ExitTeleporter", 0, 3, {Int("TeleportPrice", 0), Bool("DungeonTeleporter", true)}, 0,
           1.5f);
    for (float x : {-4.f, 4.f})
        for (float y : {-3.f, 3.f}) d.AddProp("Brazier", x, y - 0.2f, 0.6f, 0.4f);

    // Spawners in every other room, the last room holds the boss.
    for (size_t i = 1; i < rooms.size(); ++i) {
        const Room& r = rooms[i];
        const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        d.KeepClear(cx - 1, cy - 1, cx + 1, cy + 1);
        // With six rooms, rooms 1 to 4 take the second, first, second and first monster, and room
        // 5 gets a single boss with a smaller range. The hall, room 0, is skipped.
        if (i + 1 == rooms.size())
            Spawner(d, type.boss, cx, cy, 1, 1.5);
        else
            Spawner(d, type.mobs[i % 2], cx, cy, 3, 3);
        // Corner props in the rooms.
        d.AddProp(type.props[i % type.props.size()], static_cast<float>(r.x0) + 1,
                  static_cast<float>(r.y1) - 1.3f, 0.7f, 0.4f);
        // Takes the next prop in the list, wrapping round, so that the two corners differ. The
        // list must not be empty, because its size is the divisor.
        d.AddProp(type.props[(i + 1) % type.props.size()], static_cast<float>(r.x1) - 1,
                  static_cast<float>(r.y1) - 1.3f, 0.7f, 0.4f);
    }
    d.ScatterGround(0.3);
    d.ScatterOverlays(type.overlays, 0.06);
    return {type.scene, std::move(d), 0, 0};
}

}  // namespace

std::vector<LevelDesign> DesignLevels() {
    std::vector<LevelDesign> levels;
    levels.push_back(Town());
    // Values fill the fields by position. The three numbers closing an entry are pools, ruins and
    // seed, so the first floor has 2, 3 and 11; swapping two of them still compiles but changes
    // the map.
    const FloorBand bands[] = {
        {"TowerFloor_1",
         "terrain-meadow",
         {"Slime", "Rabbit"},
         {"Tree", "Tree", "Boulder"},
         {kFlowers, kFlowers, kBush, kRock},
         2,
         3,
         11},
        {"TowerFloor_5",
         "terrain-forest",
         {"Wolf", "Boar"},
         {"Pine", "Tree", "Pine", "Boulder"},
         {kMushrooms, kBush, kRock, kFlowers},
         1,
         4,
         22},
        {"TowerFloor_10",
         "terrain-desert",
         {"Scorpion", "Mummy"},
         {"Cactus", "Boulder", "Cactus"},
         {kBones, kRock, kSkull},
         1,
         6,
         33},
        {"TowerFloor_25",
         "terrain-snow",
         {"Yeti", "IceGolem"},
         {"Pine", "Pine", "CrystalCluster"},
         {kCrystal, kRock, kBush},
         2,
         4,
         44},
        {"TowerFloor_40",
         "terrain-swamp",
         {"BogLurker", "Lizardman"},
         {"DeadTree", "DeadTree", "Boulder"},
         {kPuddle, kMushrooms, kBones},
         5,
         2,
         55},
        {"TowerFloor_65",
         "terrain-volcano",
         {"FireImp", "LavaGolem"},
         {"Boulder", "DeadTree", "Brazier"},
         {kRubble, kSkull, kRock},
         3,
         5,
         66},
        {"TowerFloor_75",
         "terrain-crystal",
         {"CrystalSpider", "Wisp"},
         {"CrystalCluster", "CrystalCluster", "Pillar"},
         {kCrystal, kCrystal, kRubble},
         1,
         5,
         77},
        {"TowerFloor_100",
         "terrain-ruins",
         {"Skeleton", "Gargoyle"},
         {"Pillar", "Statue", "Pillar", "Boulder"},
         {kRubble, kBones, kSkull},
         1,
         8,
         88},
        {"TowerFloor_140",
         "terrain-sky",
         {"Seraph", "StormGiant"},
         {"Pillar", "Statue", "Brazier"},
         {kCrystal, kRubble},
         2,
         4,
         99},
    };
    for (const FloorBand& band : bands) levels.push_back(TowerFloor(band));
    const DungeonType dungeons[] = {
        {"Dungeon_1",
         "terrain-crypt",
         {"SkeletonWarrior", "SkeletonArcher"},
         "DeathKnight",
         {"Gravestone", "Pillar", "Brazier"},
         {kBones, kSkull, kRubble},
         kGround,
         101},
        {"Dungeon_2",
         "terrain-cave",
         {"GoblinMiner", "GoblinWarrior"},
         "GoblinKing",
         {"Boulder", "Crate", "Barrel", "Torch"},
         {kRock, kRubble, kMushrooms},
         kGround,
         202},
        {"Dungeon_3",
         "terrain-frost",
         {"FrostMage", "FrostKnight"},
         "FrostLord",
         {"CrystalCluster", "Pillar", "Brazier"},
         {kCrystal, kRubble},
         kGround,
         303},
        {"Dungeon_4",
         "terrain-fire",
         {"FireMage", "FlameWarrior"},
         "InfernoKnight",
         {"Brazier", "Pillar", "Statue"},
         {kRubble, kSkull, kBones},
         kGround,
         404},
        {"Dungeon_5",
         "terrain-abyss",
         {"AbyssKnight", "VoidArcher"},
         "VoidMage",
         {"CrystalCluster", "DeadTree", "Brazier", "Gravestone"},
         {kCrystal, kBones, kSkull},
         kGround,
         505},
    };
    for (const DungeonType& type : dungeons) levels.push_back(Dungeon(type));
    return levels;
}

}  // namespace spire::assets
