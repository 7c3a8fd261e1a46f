#pragma once
// The program's own state file, "game_info.json" in the state folder: whether rFactor 2's
// shared-memory plug-in has been installed ("config": "done" or "not done"), where ("path") and
// for which simulator address ("IP"). Read and written only here; written in the JSON text form
// of json_text.h, in one step.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velmorane {

inline const std::string state_file_name = "game_info.json";

// The state file cannot serve. what() gives the details for standard output.
class StateFileError : public std::runtime_error {
public:
    enum class Fault {
        content,  // unreadable, not JSON, or short of a member: to correct, or to delete
        access,   // cannot be created or written
    };

    StateFileError(Fault fault, std::string path, std::string reason, const std::string& detail)
        : std::runtime_error("state file '" + path + "': " + detail),
          fault_(fault),
          path_(std::move(path)),
          reason_(std::move(reason)) {}

    Fault fault() const { return fault_; }
    const std::string& path() const { return path_; }
    // What is wrong with the file, for the user: "n'est pas un fichier JSON valide".
    const std::string& reason() const { return reason_; }

private:
    Fault fault_;
    std::string path_;
    std::string reason_;
};

class StateFile {
public:
    // The state file in `folder`, created first when missing: the folder with its parents, then
    // the file with the bytes of `default_file` (the program folder's "Datas/game_info.json").
    // Throws StateFileError.
    static StateFile open(const std::string& folder, const std::string& default_file);
    // The state file in `folder` as it stands. Throws StateFileError.
    static StateFile read(const std::string& folder);

    const std::string& path() const { return path_; }

    // The member `name` of the object "rFactor2". Throws StateFileError when there is none.
    const nlohmann::ordered_json& rf2(const std::string& name) const;
    // The same member, which must be text. Throws StateFileError.
    std::string rf2_text(const std::string& name) const;

    // Gives these members of "rFactor2" these texts (a missing member goes at its end), and
    // writes the whole file. When the write fails, the file and this object stay as they were:
    // throws StateFileError.
    void write_rf2(std::initializer_list<std::pair<const char*, std::string>> members);

private:
    StateFile(std::string path, nlohmann::ordered_json content)
        : path_(std::move(path)), content_(std::move(content)) {}

    std::string path_;
    nlohmann::ordered_json content_;
};

// True when the state file in `folder` holds a member "rFactor2" whose member "config" is
// exactly "done". A missing, unreadable or malformed file counts as not done.
bool rf2_setup_done(const std::string& folder);

}  // namespace velmorane
