Llocal t = {n = 0}
for i = 1, 10 do table.insert(t, i) end
table.insert(t, 1, 0)
table.remove(t, 3)
table.sort(t, function(a, b) return a > b end)
return table.getn(t), table.concat(t, ","), unpack(t), table.maxn(t), gcinfo()
