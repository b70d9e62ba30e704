// The named promote scripts of the configuration: every child element of "root" is one script,
// its tag name the name and its text the Lua source.
#pragma once

#include <map>
#include <string>

class PromoteScriptTable {
public:
    // `path` is relative to the program folder ("Config//promotescript.xml").
    explicit PromoteScriptTable(std::wstring path);

    // Reads the file (or its encrypted twin) beside the program, whatever the current directory;
    // true when "root" was found and all its children read. A later script of the same name wins.
    bool Load();

    bool IsLoaded() const { return loaded_; }
    // False when no script of that name was read.
    bool FindScript(const std::string& name, std::string& source) const;
    const std::map<std::string, std::string>& Scripts() const { return scripts_; }

private:
    std::wstring path_;
    std::map<std::string, std::string> scripts_;  // UTF-8 name -> UTF-8 source
    bool loaded_ = false;
};
