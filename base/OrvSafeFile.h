// Replacing a file's content so that nobody ever sees half of it: the new
// bytes go to a temporary file of a unique name beside the target, reach
// the disk, and are renamed over the target.
#pragma once

#include <string>

// Writes bytes as the whole content of path. A symbolic link at path is
// followed (up to 40 links) and stays a link; the file it ends at is
// replaced. A link planted under a temporary name is never followed: the
// temporary is created new. The target keeps its permissions; a new file
// gets those the umask allows. 0 on success; -1 with errno set, and then
// the file that was there is whole and no temporary is left.
int OrvReplaceFile(const std::string& path, const std::string& bytes);
