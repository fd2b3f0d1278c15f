/*
 * Checks the parameter table and the note layout of a drum kit against literal expectations. A kit
 * filled by setDefaults goes to parameterName, so a name depends on the kind its slot holds, while
 * automatability and default values are asked for without a kit. computeNoteMap takes a kit and
 * fills a table from note to slot, with -1 for a note that plays nothing. Kits are local to each
 * test, so a changed kind cannot leak into the next one.
 */
#include "core/DrumKind.h"
#include "engine/NoteMap.h"
#include "plugin/ParameterModel.h"

#include <gtest/gtest.h>

using namespace mavik;

namespace
{
// Filling the kit during construction lets a test declare it const.
struct DefaultKit : KitDescription
{
    DefaultKit() { setDefaults(); }
};
} // namespace

TEST (ParameterModel, HostNamesFollowTheSlotKindsAndBlocks)
{
    const DefaultKit kit;
    // Blocks are 50 indices wide. 197 is 3 * 50 + 47, entry 47 of the fourth slot, and slots are
    // named from 1. 803 is 16 * 50 + 3, but "param16_3" keeps the block number counted from 0.
    const struct
    {
        int index;
        const char* name;
    } cases[] = {
        { 0, "1.kick start pitch" }, { 47, "1.kickvolume" },
        { 12, "1.kick_12" },         { 39, "1.kickstereo" },
        { 46, "1.kickpan" },         { 49, "1.kickgroup" },
        { 26, "1.kick body type" },  { 150, "4.hihat open decay" },
        { 197, "4.hihatvolume" },    { 250, "6.tom_0" },
        { 251, "6.tom decay" },      { 429, "9.snare clap tone" },
        { 401, "9.snare decay" },    { 445, "9.snare clap sp. random" },
        { 450, "10.cymbal decay" },  { 452, "10.cymbal_2" },
        { 500, "empty param" },      { 650, "empty param" },
        { 750, "param15_0" },        { 753, "param15_3" },
        { 803, "param16_3" },        { 900, "empty param" },
        { 1000, "group 1 0" },       { 1004, "group 1 4" },
        { 1055, "group 2 5" },       { 1103, "empty param" },
        { 2047, "empty param" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (parameterName (c.index, kit), c.name);
    }
    // Past either end the name is an empty string, unlike an unused index inside the table, which
    // reads "empty param".
    EXPECT_EQ (parameterName (2048, kit), "");
    EXPECT_EQ (parameterName (-1, kit), "");
}

TEST (ParameterModel, KindChangeRenamesTheSlotAndUnknownKindsReadUnknown)
{
    DefaultKit kit;
    EXPECT_EQ (parameterName (150, kit), "4.hihat open decay");
    EXPECT_EQ (parameterName (151, kit), "4.hihat o. d. random");
    kit.kinds[3] = DrumKind::tom;
    EXPECT_EQ (parameterName (150, kit), "4.tom_0");
    EXPECT_EQ (parameterName (151, kit), "4.tom decay");

    // Slot 0 is rewritten for each case, so the local entry is also the parameter index.
    const struct
    {
        DrumKind kind;
        int local;
        const char* name;
    } kinds[] = { { DrumKind::sample, 3, "1.sample dist" },
                  { DrumKind::flex, 7, "1.flex lock to note" },
                  { DrumKind::empty, 0, "1.dummy_0" },
                  { drumKindFromInt (9), 0, "1.unknown_0" },
                  { drumKindFromInt (9), 47, "1.unknownvolume" } };
    for (const auto& k : kinds)
    {
        kit.kinds[0] = k.kind;
        EXPECT_EQ (parameterName (k.local, kit), k.name);
    }
}

TEST (ParameterModel, ExactlyTwelveSwitchEntriesAreNotAutomatable)
{
    std::vector<int> notAutomatable;
    // Starting below zero and running past the end also pins that out-of-range indices count as
    // automatable.
    for (int i = -5; i < numParameters + 5; ++i)
        if (! isParameterIndexAutomatable (i))
            notAutomatable.push_back (i);
    // Entries 12, 13, 14 and 26 of the first three blocks, for example 2 * 50 + 26 = 126.
    EXPECT_EQ (notAutomatable, (std::vector<int> { 12, 13, 14, 26, 62, 63, 64, 76, 112, 113, 114, 126 }));
}

TEST (ParameterModel, ConstructionDefaults)
{
    ParameterArray params;
    applyParameterDefaults (params);
    // 589 is 11 * 50 + 39 and shares the 0.01 of entry 39; one block later, 639 has 0.5.
    const struct
    {
        int index;
        double value;
    } cases[] = { { 0, 0.5 },    { 39, 0.01 },   { 589, 0.01 },  { 639, 0.5 },   { 1000, 0.05 }, { 1001, 0.0 },
                  { 1002, 0.4 }, { 1003, 0.02 }, { 1004, 0.55 }, { 1005, 0.25 }, { 1050, 0.15 }, { 1052, 0.2 },
                  { 1102, 0.1 }, { 1103, 0.02 }, { 1104, 0.5 },  { 1105, 0.1 },  { 1106, 0.1 },  { 1110, 0.5 },
                  { 750, 0.2 },  { 751, 0.4 },   { 752, 0.0 },   { 753, 0.45 },  { 800, 0.5 },   { 2047, 0.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ ((double) params[(size_t) c.index], c.value);
    }
}

TEST (ParameterModel, ValueTextHasFourDecimals)
{
    EXPECT_EQ (parameterText (0.5), "0.5000");
    EXPECT_EQ (parameterText (0.01), "0.0100");
    EXPECT_EQ (parameterText (1.0), "1.0000");
}

TEST (DrumKinds, WordsAndParsing)
{
    EXPECT_EQ (drumKindName (DrumKind::hihat), "hihat");
    EXPECT_EQ (drumKindName (DrumKind::empty), "dummy");
    EXPECT_EQ (drumKindName (drumKindFromInt (8)), "unknown");
    EXPECT_EQ (drumKindName (drumKindFromInt (-1)), "unknown");
    EXPECT_EQ (drumKindFromText ("snare"), DrumKind::snare);
    EXPECT_EQ (drumKindFromText ("6"), DrumKind::flex);
    // Text gives no kind at all for 8, where drumKindFromInt returns one that reads "unknown".
    EXPECT_EQ (drumKindFromText ("8"), std::nullopt);
    EXPECT_EQ (drumKindFromText ("drum"), std::nullopt);
}

TEST (NoteMap, DefaultKitGivesHiHatsTwoNotesAndLeavesHighNotesSilent)
{
    DefaultKit kit;
    NoteSlotMap map;
    computeNoteMap (kit, map);

    // Slots 3 and 4 take two notes each, hence the steps from 3 to 5 and from 5 to 7.
    const int expectedFirst[] = { 0, 1, 2, 3, 5, 7, 8, 9, 10, 11 };
    for (int i = 0; i < numPlayableSlots; ++i)
        EXPECT_EQ (kit.firstNote[(size_t) i], expectedFirst[i]) << "slot " << i;

    const int expected[noteRange] = { 0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    for (int n = 0; n < noteRange; ++n)
        EXPECT_EQ (map[(size_t) n], expected[n]) << "note " << n;
}

TEST (NoteMap, TenHiHatsUseNotesZeroToNineteen)
{
    KitDescription kit;
    kit.setDefaults();
    for (int i = 0; i < numPlayableSlots; ++i)
        kit.kinds[(size_t) i] = DrumKind::hihat;
    NoteSlotMap map;
    computeNoteMap (kit, map);
    // Two notes per slot: note 7 plays slot 3, and from note 20 on nothing sounds.
    for (int n = 0; n < noteRange; ++n)
        EXPECT_EQ (map[(size_t) n], n < 20 ? n / 2 : -1) << "note " << n;
}
