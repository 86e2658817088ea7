Blocal ok = pcall(function() while true do end end)
collectgarbage()
return string.rep("x", 10), loadstring("\27Lua"), ok
