-- Drives Neovim's built-in LSP client against `kvt-lint server`: opens the
-- manuscript, waits for diagnostics, applies the first preferred quick fix
-- (in position order), writes the file, and records what it applied.
--   KVT_LINT=... KVT_FILE=... KVT_REPORT=... nvim --headless -u NONE -i NONE -n -c "luafile neovim_quickfix.lua"
local function fail(message)
  io.stderr:write("neovim_quickfix: " .. message .. "\n")
  vim.cmd("cquit 3")
end

local file = os.getenv("KVT_FILE")
vim.cmd("edit " .. vim.fn.fnameescape(file))
local buf = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({
  name = "kvt-lint",
  cmd = { os.getenv("KVT_LINT"), "server" },
  root_dir = vim.fn.fnamemodify(file, ":p:h"),
})
if not client_id then fail("the server did not start") end
vim.lsp.buf_attach_client(buf, client_id)

if not vim.wait(30000, function() return #vim.diagnostic.get(buf) > 0 end, 50) then
  fail("no diagnostics arrived")
end
local client = vim.lsp.get_client_by_id(client_id)
local diagnostics = vim.diagnostic.get(buf)
table.sort(diagnostics, function(a, b)
  return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col)
end)
for _, d in ipairs(diagnostics) do
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(buf),
    range = { start = { line = d.lnum, character = d.col }, ["end"] = { line = d.end_lnum, character = d.end_col } },
    context = { diagnostics = {}, only = { "quickfix" } },
  }
  local response = client.request_sync("textDocument/codeAction", params, 30000, buf)
  for _, action in ipairs((response and response.result) or {}) do
    if action.isPreferred and action.edit then
      vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
      vim.cmd("write")
      local code = action.diagnostics[1].code
      local report = io.open(os.getenv("KVT_REPORT"), "w")
      report:write(vim.fn.json_encode({ code = code, line = action.diagnostics[1].range.start.line,
                                        count = #diagnostics, title = action.title }))
      report:close()
      vim.lsp.stop_client(client_id)
      vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 50)
      vim.cmd("qall!")
      return
    end
  end
end
fail("no diagnostic offered a preferred quick fix")
