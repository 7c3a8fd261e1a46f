/*
 * Checks how a BackupSet keeps the originals of the settings files it rewrites, and how copy_sets
 * and restore_latest read those sets back from disk. A test puts files in a temporary folder or
 * builds a set by hand, changes files through a BackupSet, then compares the bytes on disk, the
 * sets listed for the game and the console entry. Sets lie under the platform's state folder, in
 * backups and then one folder per game, so a count of sets only holds if the test starts from an
 * empty state folder. A set takes shape at the first file kept, and a write that fails must leave
 * no trace in it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "core/platform/error.h"
#include "core/platform/system.h"
#include "core/settings/backups.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane::settings {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::put_file;
using testing::unit_of;

// Compares the files the paths lead to, not their spelling, so separators or short names do not
// matter. Both paths must exist: this overload of equivalent throws for a missing one.
bool same_file(const std::string& a, const std::string& b) { return fs::equivalent(fs::u8path(a), fs::u8path(b)); }

// "2024-05-01 12.03.07 UTC", with " #02"... for further sets of the same second.
bool looks_like_a_set_name(const std::string& name) {
    // Each '0' stands for one digit, every other character for itself. Only the shape is checked,
    // so a month of 99 would pass.
    const std::string shape = "0000-00-00 00.00.00 UTC #00";
    // 27 characters with the " #00" part, 23 without it. Other lengths must be turned away here,
    // because the loop indexes shape with positions taken from name.
    if (name.size() != shape.size() - 4 && name.size() != shape.size()) return false;
    // The shorter name simply stops before " #00". The cast to unsigned char matters: isdigit is
    // undefined for a negative char.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
    return true;
}

// GoogleTest builds a new fixture for each test, so both folders are fresh each time and no set is
// carried from one test to the next.
class Backups : public ::testing::Test {
protected:
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
};

TEST_F(Backups, TheOriginalIsKeptOnceBeforeTheFirstChangeAndOnlyWhenTheFileChanges) {
    // Two files named Game.ini in different folders, to make their copies compete for one name,
    // and a third path with no file behind it.
    const std::string game_ini = folder / "cfg/Game.ini", user_ini = folder / "user/Game.ini",
                      created = folder / "new.ini";
    put_file(game_ini, "[A]\r\nx=0\r\n");
    put_file(user_ini, "[B]\r\n");

    BackupSet set(unit_of("KartKraft"));
    // Making a BackupSet creates nothing yet; folder() and console_entry() stay empty until a file
    // has been kept.
    EXPECT_EQ(set.folder(), std::nullopt);
    EXPECT_EQ(set.console_entry(), std::nullopt);
    set.replace(game_ini, "[A]\r\nx=1\r\n");
    set.replace(game_ini, "[A]\r\nx=2\r\n");  // changed again: the copy stays the original
    ASSERT_TRUE(set.folder());
    EXPECT_EQ(set.console_entry(), "Copie du fichier avant modification conserv\u00e9e dans : " + *set.folder());
    set.replace(user_ini, "[B]\r\ny=1\r\n");  // the same name from another folder
    set.replace(created, "[C]\r\n");          // nothing to keep
    // Two copies by now, hence the plural "des fichiers". The new file adds none.
    EXPECT_EQ(set.console_entry(), "Copie des fichiers avant modification conserv\u00e9e dans : " + *set.folder());
    EXPECT_EQ(bytes_of(game_ini), "[A]\r\nx=2\r\n");
    EXPECT_EQ(bytes_of(user_ini), "[B]\r\ny=1\r\n");
    EXPECT_EQ(bytes_of(created), "[C]\r\n");

    const auto sets = copy_sets(unit_of("KartKraft"));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].folder, *set.folder());
    EXPECT_TRUE(looks_like_a_set_name(sets[0].name)) << sets[0].name;
    EXPECT_TRUE(same_file(fs::u8path(sets[0].folder).parent_path().u8string(),
                          (fs::u8path(platform::state_folder()) / "backups" / "kkraft").u8string()));
    // Three files were written but two are listed: replace() leaves no record of a file that was
    // missing, where create_or_replace() would note it as absent.
    ASSERT_EQ(sets[0].files.size(), 2u);
    // The list does not follow the order of the changes: the file kept second comes first. This
    // fits the order of the names in the set, as the space in "Game (2).ini" sorts before the dot
    // in "Game.ini".
    EXPECT_TRUE(same_file(sets[0].files[1].original, game_ini));
    EXPECT_EQ(fs::u8path(sets[0].files[1].copy).filename().u8string(), "Game.ini");
    EXPECT_EQ(bytes_of(sets[0].files[1].copy), "[A]\r\nx=0\r\n");
    EXPECT_TRUE(same_file(sets[0].files[0].original, user_ini));
    EXPECT_EQ(fs::u8path(sets[0].files[0].copy).filename().u8string(), "Game (2).ini");
    EXPECT_EQ(bytes_of(sets[0].files[0].copy), "[B]\r\n");

    // Written again as it is: nothing changes, nothing is kept.
    BackupSet again(unit_of("KartKraft"));
    // These are the bytes the first set left on disk, so old and new content are equal and no
    // second set appears.
    again.replace(game_ini, "[A]\r\nx=2\r\n");
    EXPECT_EQ(again.folder(), std::nullopt);
    EXPECT_EQ(copy_sets(unit_of("KartKraft")).size(), 1u);
}

TEST_F(Backups, AFileThatWasNotThereIsNotedAndRestoringRemovesIt) {
    const std::string settings = folder / "DiRT 4/hardwaresettings/hardware_settings_config.xml",
                      created = folder / "DiRT 4/motionplatform/packet_data.xml",
                      other = folder / "elsewhere/packet_data.xml";
    put_file(settings, "<udp enabled=\"false\" />");
    put_file(other, "<custom_udp>mine</custom_udp>");
    // create_or_replace() makes the file but not its folder, so the folder has to be there first.
    fs::create_directories(fs::u8path(created).parent_path());

    BackupSet set(unit_of("DiRT 4"));
    set.replace(settings, "<udp enabled=\"true\" />");
    // No file here yet, so the set gets a note instead of a copy: a file ending in ".absent" whose
    // content is the path to remove on restore.
    set.create_or_replace(created, "<custom_udp />");
    set.create_or_replace(created, "<custom_udp>again</custom_udp>");  // noted once, as absent
    set.create_or_replace(other, "<custom_udp />");                    // there: copied, as replace() does
    ASSERT_TRUE(set.folder());
    // The plural comes from the two copies, settings and other; the note is not a copy.
    EXPECT_EQ(set.console_entry(), "Copie des fichiers avant modification conserv\u00e9e dans : " + *set.folder());
    // The note takes the file's name in the set; the copy of another file of that name, the next.
    const fs::path set_folder = fs::u8path(*set.folder());
    EXPECT_EQ(bytes_of((set_folder / "packet_data.xml.absent").u8string()),
              fs::absolute(fs::u8path(created)).u8string());
    EXPECT_FALSE(fs::exists(set_folder / "packet_data.xml"));
    // "packet_data.xml" is free on disk but counts as taken by the note, so this copy moves on to
    // "(2)". Otherwise a copy and a note in the same set would share one name.
    EXPECT_EQ(bytes_of((set_folder / "packet_data (2).xml").u8string()), "<custom_udp>mine</custom_udp>");

    const auto sets = copy_sets(unit_of("DiRT 4"));
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].files.size(), 3u);
    EXPECT_TRUE(same_file(sets[0].files[0].original, settings));
    EXPECT_FALSE(sets[0].files[0].absent());
    EXPECT_TRUE(same_file(sets[0].files[1].original, other));
    EXPECT_FALSE(sets[0].files[1].absent());
    // The recorded path is compared as text: it must be the absolute path, exactly as written in
    // the note.
    EXPECT_EQ(sets[0].files[2].original, fs::absolute(fs::u8path(created)).u8string());
    EXPECT_TRUE(sets[0].files[2].absent());

    for (int run = 0; run < 2; ++run) {  // the second time, there is nothing left to remove
        const auto restored = restore_latest(unit_of("DiRT 4"));
        ASSERT_TRUE(restored);
        // Two copies and one note. The note is counted in the second run too, when its file is
        // already gone.
        EXPECT_EQ(restored->files.size(), 3u);
        EXPECT_EQ(bytes_of(settings), "<udp enabled=\"false\" />");
        EXPECT_EQ(bytes_of(other), "<custom_udp>mine</custom_udp>");
        EXPECT_FALSE(fs::exists(fs::u8path(created)));
        // Restoring removes the file alone; the folder that held it stays.
        EXPECT_TRUE(fs::is_directory(fs::u8path(created).parent_path()));
    }

    // Written again and made read-only: restoring stops there, the file stays.
    put_file(created, "<custom_udp />");
    // The note tells the restore to delete this file. Being read-only, it cannot be removed, and
    // that must surface as an error rather than pass in silence.
    testing::make_read_only(created);
    EXPECT_THROW(restore_latest(unit_of("DiRT 4")), platform::PlatformError);
    EXPECT_EQ(bytes_of(created), "<custom_udp />");
}

TEST_F(Backups, ANoteAloneMakesASetButNoCopyToTellOfAndAFailedWriteLeavesNoNote) {
    const std::string created = folder / "motionplatform/packet_data.xml";
    fs::create_directories(fs::u8path(created).parent_path());
    BackupSet set(unit_of("DiRT RALLY 2.0"));
    set.create_or_replace(created, "<custom_udp />");
    ASSERT_TRUE(set.folder());
    // The entry speaks of copies only, so a set holding just a note has a folder but nothing to
    // say.
    EXPECT_EQ(set.console_entry(), std::nullopt);
    EXPECT_EQ(set.keep(created), std::nullopt);  // noted as absent: no copy
    ASSERT_EQ(copy_sets(unit_of("DiRT RALLY 2.0")).size(), 1u);
    ASSERT_TRUE(restore_latest(unit_of("DiRT RALLY 2.0")));
    EXPECT_FALSE(fs::exists(fs::u8path(created)));

    // Written as it is: nothing to note.
    put_file(created, "<custom_udp />");
    BackupSet same(unit_of("DiRT RALLY 2.0"));
    same.create_or_replace(created, "<custom_udp />");
    // The content on disk already matches, so the file counts as neither changed nor new.
    EXPECT_EQ(same.folder(), std::nullopt);

    // No folder to write into: no note, no set.
    BackupSet refused(unit_of("DiRT 4"));
    EXPECT_THROW(refused.create_or_replace(folder / "missing/packet_data.xml", "x"), platform::PlatformError);
    EXPECT_EQ(refused.folder(), std::nullopt);
    EXPECT_TRUE(copy_sets(unit_of("DiRT 4")).empty());
    // is_empty reports a missing path as an error, so this expects the game's folder to exist with
    // nothing left inside, not even an empty set.
    EXPECT_TRUE(fs::is_empty(fs::u8path(platform::state_folder()) / "backups" / "dirt4"));
}

// Sets made before notes of absent files existed hold ".path" records only: they read and restore
// as ever, and files that are neither records nor copies are not part of a set.
TEST_F(Backups, ASetOfCopiesOnlyReadsAsEver) {
    const std::string path = folder / "hardware_settings_config.xml";
    put_file(path, "configured");
    // A set built by hand: each copy stands beside a file of the same name plus ".path", whose
    // content is the path of the original.
    const fs::path older = fs::u8path(platform::state_folder()) / "backups" / "dirt4" / "2023-11-02 18.40.12 UTC";
    put_file((older / "hardware_settings_config.xml").u8string(), "original");
    put_file((older / "hardware_settings_config.xml.path").u8string(), path);
    put_file((older / "notes.txt").u8string(), "mine");
    put_file((older / "packet_data.xml").u8string(), "a copy without its record");

    const auto sets = copy_sets(unit_of("DiRT 4"));
    ASSERT_EQ(sets.size(), 1u);
    // The ".path" record is what brings a file into the set. notes.txt and packet_data.xml have
    // none, so one file is listed out of the three without that ending.
    ASSERT_EQ(sets[0].files.size(), 1u);
    EXPECT_FALSE(sets[0].files[0].absent());
    const auto restored = restore_latest(unit_of("DiRT 4"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(bytes_of(path), "original");
}

TEST_F(Backups, ACopyKeepsTheTimeOfTheOriginal) {
    const std::string path = folder / "X-Plane.prf";
    put_file(path, "I\r\n");
    // Fifty hours back, so that a copy stamped with the current time could not pass by chance.
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(50);
    fs::last_write_time(fs::u8path(path), time);
    BackupSet set(unit_of("X-Plane 11"));
    // keep() copies without writing to the original and returns where the copy is.
    const auto copy = set.keep(path);
    ASSERT_TRUE(copy);
    EXPECT_EQ(set.keep(path), copy);  // once
    EXPECT_EQ(bytes_of(*copy), "I\r\n");
    // Both times are read back from disk instead of being compared with the value set above, which
    // the file system may store more coarsely.
    EXPECT_EQ(fs::last_write_time(fs::u8path(*copy)), fs::last_write_time(fs::u8path(path)));
    // keep() leaves no note for a missing file, so the set still lists a single file below.
    EXPECT_EQ(set.keep(folder / "missing.prf"), std::nullopt);
    ASSERT_EQ(copy_sets(unit_of("X-Plane 11")).size(), 1u);
    EXPECT_EQ(copy_sets(unit_of("X-Plane 11"))[0].files.size(), 1u);
}

TEST_F(Backups, AChangeThatFailsKeepsNothing) {
    const std::string kept = folder / "a.xml", refused = folder / "hardware_settings_config.xml";
    put_file(kept, "a");
    put_file(refused, "b");
    testing::make_read_only(refused);

    BackupSet alone(unit_of("DiRT 4"));
    EXPECT_THROW(alone.replace(refused, "c"), platform::PlatformError);
    // The copy is withdrawn when the write fails, and the set goes with it as it held nothing
    // else.
    EXPECT_EQ(alone.folder(), std::nullopt);
    EXPECT_TRUE(copy_sets(unit_of("DiRT 4")).empty());
    EXPECT_TRUE(fs::is_empty(fs::u8path(platform::state_folder()) / "backups" / "dirt4"));

    // Same failure in a set that already holds a copy: only the refused file's copy is dropped,
    // and the entry below stays in the singular.
    BackupSet two(unit_of("DiRT 4"));
    two.replace(kept, "A");
    EXPECT_THROW(two.replace(refused, "c"), platform::PlatformError);
    EXPECT_EQ(bytes_of(refused), "b");
    const auto sets = copy_sets(unit_of("DiRT 4"));
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].files.size(), 1u);
    EXPECT_EQ(bytes_of(sets[0].files[0].copy), "a");
    EXPECT_EQ(two.console_entry(), "Copie du fichier avant modification conserv\u00e9e dans : " + sets[0].folder);
}

TEST_F(Backups, SetsSortInTimeOrderAndAGameKeepsItsTenLatest) {
    const std::string path = folder / "X-Plane.prf";
    put_file(path, "0");
    const fs::path game_folder = fs::u8path(platform::state_folder()) / "backups" / "xp11";
    put_file((game_folder / "notes/mine.txt").u8string(), "mine");  // not a set: left alone
    const std::string other = folder / "other.prf";
    put_file(other, "x");
    // A set for another game, to show that dropping old sets counts each game by itself.
    BackupSet(unit_of("X-Plane 12")).replace(other, "y");

    // Sets made as fast as it goes, many in the same second.
    for (int change = 1; change <= 13; ++change) {
        BackupSet set(unit_of("X-Plane 11"));
        // Each set keeps what the previous pass wrote: the first holds "0", the thirteenth "12".
        set.replace(path, std::to_string(change));
        ASSERT_TRUE(set.folder());
    }
    const auto sets = copy_sets(unit_of("X-Plane 11"));
    ASSERT_EQ(sets.size(), sets_kept_per_game);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(sets[i].name);
        EXPECT_TRUE(looks_like_a_set_name(sets[i].name));
        if (i > 0) {
            // Plain text order is time order here, since the fields run from year to second with
            // leading zeros. Within one second, the name without a number is a prefix of "... UTC
            // #02" and so sorts first.
            EXPECT_LT(sets[i - 1].name, sets[i].name);
        }
        ASSERT_EQ(sets[i].files.size(), 1u);
        // Thirteen sets less the ten kept drops "0", "1" and "2", so index 0 holds "3" and index 9
        // holds "12". The offset depends on both the loop above and sets_kept_per_game.
        EXPECT_EQ(bytes_of(sets[i].files[0].copy), std::to_string(i + 3));  // the copies of "3" to "12"
    }
    EXPECT_EQ(bytes_of((game_folder / "notes/mine.txt").u8string()), "mine");
    EXPECT_EQ(copy_sets(unit_of("X-Plane 12")).size(), 1u);
}

TEST_F(Backups, ASetMadeAfterTheClockWasPutBackStillSortsLast) {
    const std::string path = folder / "X-Plane.prf";
    put_file(path, "old");
    // A complete set, copy and record, dated far ahead of the clock, as if made before the clock
    // was put back.
    const fs::path future = fs::u8path(platform::state_folder()) / "backups" / "xp12" / "2999-01-01 00.00.00 UTC #07";
    put_file((future / "X-Plane.prf").u8string(), "future");
    put_file((future / "X-Plane.prf.path").u8string(), path);

    BackupSet set(unit_of("X-Plane 12"));
    set.replace(path, "new");
    ASSERT_TRUE(set.folder());
    // A name taken from the clock would sort before 2999 and the new set would not be the latest.
    // It takes the second of the last set instead, with the next number: #07 gives #08.
    EXPECT_EQ(fs::u8path(*set.folder()).filename().u8string(), "2999-01-01 00.00.00 UTC #08");
    const auto restored = restore_latest(unit_of("X-Plane 12"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->folder, *set.folder());
    // "future" here would mean that the restore had picked the older set.
    EXPECT_EQ(bytes_of(path), "old");
}

TEST_F(Backups, TheLatestSetGoesBackInPlace) {
    const std::string game_ini = folder / "cfg/python.ini", user_ini = folder / "user/python.ini";
    put_file(game_ini, "[A]\r\n");
    put_file(user_ini, "[B]\r\n");
    EXPECT_EQ(restore_latest(unit_of("Assetto Corsa")), std::nullopt);

    BackupSet first(unit_of("Assetto Corsa"));
    first.replace(game_ini, "[A]\r\nfirst\r\n");
    BackupSet second(unit_of("Assetto Corsa"));
    // A new BackupSet keeps its own original, here the "first" content. Restoring the latest set
    // therefore goes back one change, not to the file as it was at the start.
    second.replace(game_ini, "[A]\r\nsecond\r\n");
    second.replace(user_ini, "[B]\r\nsecond\r\n");

    for (int run = 0; run < 2; ++run) {  // the set stays: a second restore gives the same files
        const auto restored = restore_latest(unit_of("Assetto Corsa"));
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->folder, *second.folder());
        EXPECT_EQ(restored->files.size(), 2u);
        EXPECT_EQ(bytes_of(game_ini), "[A]\r\nfirst\r\n");
        EXPECT_EQ(bytes_of(user_ini), "[B]\r\n");
    }
    EXPECT_EQ(copy_sets(unit_of("Assetto Corsa")).size(), 2u);

    testing::make_read_only(user_ini);
    // The file already holds the bytes to restore, yet a read-only file still makes the restore
    // fail.
    EXPECT_THROW(restore_latest(unit_of("Assetto Corsa")), platform::PlatformError);
    EXPECT_EQ(restore_latest(unit_of("iRacing")), std::nullopt);
}

}  // namespace
}  // namespace velmorane::settings
