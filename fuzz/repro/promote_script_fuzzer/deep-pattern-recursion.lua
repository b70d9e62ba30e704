local n = 450000 local s = string.rep("a", n) local p = string.rep("a?", n) return tostring(string.find(s, p))
====
{}