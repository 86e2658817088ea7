Bfor k, v in string.gmatch("a=1, b=2", "(%w+)=(%w+)") do x = (x or "") .. k .. v end
local s, n = string.gsub("hello world", "(o)", "[%1]")
return string.find("f(a(b)c)d", "%b()"), string.match("  trim  ", "^%s*(.-)%s*$"), s, n,
  string.gsub("abc", "%w", function(c) if c ~= "b" then return c:upper() end end)
