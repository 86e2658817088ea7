Blocal r = {Cmd.Echo(true, 1.5, "text\0zero", {})}
local kept = Cmd.Echo
Cmd.Echo = nil
return kept("again"), #r, pcall(Cmd.Missing)
