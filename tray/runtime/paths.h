// Paths and folders of the tray program. Paths are written in the programs' own form ("\"
// separators, doubled separators count as one) and used through platform/win's file
// functions. "The current directory" is the program folder: no code changes it.
#pragma once

#include <string>

// Folder of the running executable, without a trailing separator; empty when the module
// path has no folder part.
std::wstring GetAppDir();
// The same folder with every separator written doubled and a doubled separator at the end.
std::wstring GetAppDirWithSeparator();

// program folder\Data\Common\name; "Data" and "Data\Common" are created when missing.
std::wstring GetCommonDataFilePath(const std::wstring& name);
// program folder\Data\Common\<user id>\name, the folder created when missing. The id comes
// from outside: one that is empty, "." or "..", or holds "/", "\", ":" or a control
// character uses the folder "guest", so nothing lands outside Data\Common.
std::wstring GetUserDataFolder(const std::string& userId, const std::wstring& name);
// program folder\Data\File\name; "File" is created (one level) when missing.
std::wstring GetUserFilePath(const std::wstring& name);
// current directory//Data//Common; empty when the directory does not fit in 260 characters.
std::wstring GetCurrentCommonDir();
// GetCurrentCommonDir()\set.ini, its folder created (one level) when missing.
std::wstring GetSetIniPath();
// A value of set.ini (UTF-8 in and out). A missing key gives true and an empty value; a
// value of 254 characters or more gives false and leaves `value` as it was.
bool ReadSetIni(const std::string& section, const std::string& key, std::string& value);

// A name from outside that can only name one entry right inside a folder: not empty, "." or
// "..", and without "/", "\", ":" or a control character.
bool IsPlainFileName(const std::wstring& name);
bool IsExistingFolder(const std::wstring& path);
// One folder: false for an empty path, else whether the system created it.
bool MakeDirectory(const std::wstring& path);
// The folder with every missing parent; true when it exists afterwards (an existing file
// counts). Paths of 260 characters or more give false.
bool CreateDirectoryChain(const std::wstring& path);

// The text after the last separator ("/" or "\"), or the whole text when there is none.
std::wstring FileNameOfPath(const std::wstring& path);
std::string FileNameOfPath(const std::string& path);
