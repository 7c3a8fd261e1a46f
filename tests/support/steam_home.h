#pragma once
// Steam's folders as its client leaves them, built under a test's own folder: the library lists
// in both forms, app manifests, games' folders and Proton prefixes. For the search of the games'
// files, in the core's tests, velmorane-cli's, the window's and the benchmarks.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmorane::testing {

// Writes `bytes` to `file`, creating its folders; returns the file.
inline std::filesystem::path make_file(const std::filesystem::path& file, const std::string& bytes = "<x/>\r\n") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A text between double quotes, its backslashes and quotes escaped, as Steam writes it.
inline std::string vdf_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// "libraryfolders.vdf" as current clients write it: one numbered block per library, with its
// details and the apps it holds.
inline std::string library_folders_vdf(const std::vector<std::filesystem::path>& libraries) {
    std::string out = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        out += "\t\"" + std::to_string(i) + "\"\n\t{\n";
        out += "\t\t\"path\"\t\t" + vdf_quoted(libraries[i].u8string()) + "\n";
        out += "\t\t\"label\"\t\t\"\"\n";
        out += "\t\t\"contentid\"\t\t\"" + std::to_string(7021417394531870452ull + i) + "\"\n";
        out += "\t\t\"totalsize\"\t\t\"" + std::string(i ? "1000186310656" : "0") + "\"\n";
        out += "\t\t\"update_clean_bytes_tally\"\t\t\"34120953891\"\n";
        out += "\t\t\"time_last_update_corruption\"\t\t\"0\"\n";
        out += "\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"337398113\"\n\t\t\t\"1493710\"\t\t\"1170235960\"\n\t\t}\n";
        out += "\t}\n";
    }
    return out + "}\n";
}

// The old form: "LibraryFolders", two statistics, then the libraries besides Steam's own folder
// as plain numbered values.
inline std::string old_library_folders_vdf(const std::vector<std::filesystem::path>& libraries) {
    std::string out = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1561832478\"\n";
    out += "\t\"ContentStatsID\"\t\t\"-4580903487365729584\"\n";
    for (std::size_t i = 0; i < libraries.size(); ++i)
        out += "\t\"" + std::to_string(i + 1) + "\"\t\t" + vdf_quoted(libraries[i].u8string()) + "\n";
    return out + "}\n";
}

// "appmanifest_APP.acf" as the client writes it for an installed game.
inline std::string app_manifest(const std::string& app_id, const std::string& installdir) {
    std::string text = R"("AppState"
{
	"appid"		"{app}"
	"Universe"		"1"
	"name"		{dir}
	"StateFlags"		"4"
	"installdir"		{dir}
	"LastUpdated"		"1681142063"
	"SizeOnDisk"		"52718034534"
	"StagingSize"		"0"
	"buildid"		"10858451"
	"LastOwner"		"76561198012345678"
	"UpdateResult"		"0"
	"BytesToDownload"		"0"
	"BytesDownloaded"		"0"
	"AutoUpdateBehavior"		"0"
	"AllowOtherDownloadsWhileRunning"		"0"
	"ScheduledAutoUpdate"		"0"
	"InstalledDepots"
	{
		"{app}1"
		{
			"manifest"		"3457820985643270917"
			"size"		"52718034534"
		}
	}
	"SharedDepots"
	{
		"228988"		"228980"
	}
	"UserConfig"
	{
		"language"		"english"
	}
	"MountedConfig"
	{
		"language"		"english"
	}
}
)";
    const auto put = [&text](const std::string& mark, const std::string& by) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), by);
    };
    put("{app}", app_id);
    put("{dir}", vdf_quoted(installdir));
    return text;
}

// A game installed in `library`: its manifest in `steamapps` and its folder under "common"; the
// folder.
inline std::filesystem::path install_game(const std::filesystem::path& library, const std::string& app_id,
                                          const std::string& installdir, const std::string& steamapps = "steamapps") {
    make_file(library / steamapps / ("appmanifest_" + app_id + ".acf"), app_manifest(app_id, installdir));
    const auto folder = library / steamapps / "common" / std::filesystem::u8path(installdir);
    std::filesystem::create_directories(folder);
    return folder;
}

// The Windows user's folder in the game's Proton prefix in `library`.
inline std::filesystem::path proton_user(const std::filesystem::path& library, const std::string& app_id,
                                         const std::string& steamapps = "steamapps") {
    return library / steamapps / "compatdata" / app_id / "pfx" / "drive_c" / "users" / "steamuser";
}

}  // namespace velmorane::testing
