-- SPDX-License-Identifier: Apache-2.0
-- Neovim as an integrator uses it with `media-codecs lsp`, set up by the
-- README's own Neovim configuration: a copy of examples/broken opened, its
-- diagnostics compared with `check --format json`, a typo typed without
-- saving and its diagnostic seen in place, completion, hover and definition
-- asked and checked, the quick fix for a misspelt element applied, the
-- buffer formatted, a codec renamed across two files, workspace symbols
-- and the highlight of an element's tags through the client's own
-- commands, its omnifunc and keys, and a new server after one crashed. Every wait polls with vim.wait
-- and a timeout.
--
-- Environment: MEDIA_CODECS (the tool, whose directory leads PATH), README
-- (the README.md with the configuration), EXAMPLES (examples/broken), WORK
-- (a directory of its own for the copy).

local tool = assert(os.getenv('MEDIA_CODECS'), 'MEDIA_CODECS is not set')
local readme = assert(os.getenv('README'), 'README is not set')
local examples = assert(os.getenv('EXAMPLES'), 'EXAMPLES is not set')
local work = assert(os.getenv('WORK'), 'WORK is not set')
local timeout = 20000

local function say(text)
  io.stdout:write(text .. '\n')
end

local function fail(text)
  error(text, 0)
end

local function check(condition, text)
  if not condition then fail(text) end
end

local function run()
  local root = work .. '/tree'
  vim.fn.delete(root, 'rf')
  vim.fn.mkdir(work, 'p')
  vim.fn.system({ 'cp', '-R', examples, root })
  check(vim.v.shell_error == 0, 'cannot copy ' .. examples)

  local expected = vim.fn.json_decode(
    vim.fn.system({ tool, 'check', '--root', root, '--format', 'json' }))
  local decoders = root .. '/vendor/etc/media_codecs_audio_decoders.xml'

  -- Diagnostics as the server published them, by file path.
  local published = {}
  local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
  vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
    published[vim.uri_to_fname(result.uri)] = result.diagnostics
    return publish(err, result, ctx, config)
  end

  -- The configuration of the README's Editors section, as a user pastes it.
  local text = table.concat(vim.fn.readfile(readme), '\n')
  local setup = text:match('## Editors.-```lua\n(.-)```')
  check(setup ~= nil, 'no Neovim configuration in ' .. readme)
  vim.cmd('filetype on')
  assert(loadstring(setup, 'README.md'))()

  vim.cmd('edit ' .. vim.fn.fnameescape(decoders))
  local buf = vim.api.nvim_get_current_buf()
  local client
  local function attached()
    client = vim.lsp.buf_get_clients(buf)[next(vim.lsp.buf_get_clients(buf))]
    return client ~= nil
  end
  local function wait_for(what, condition)
    if not vim.wait(timeout, condition, 10) then fail('timed out waiting for ' .. what) end
  end
  wait_for('the README\'s configuration to attach the server', attached)
  check(client.name == 'media-codecs', 'the client attached is ' .. client.name)
  wait_for('the first diagnostics', function() return published[decoders] ~= nil end)

  -- 1. The diagnostics are check's findings of the file, one for one.
  -- Each diagnostic spans the range at fault, which ends where check's
  -- finding says its range ends.
  local function key(line, end_line, end_column, severity, message)
    return string.format('%d-%d:%d %s %s', line, end_line, end_column, severity, message)
  end
  local want, got = {}, {}
  for _, f in ipairs(expected.findings) do
    if root .. f.file == decoders then
      table.insert(want, key(f.line, f['end'].line, f['end'].column, f.severity, f.message))
    end
  end
  local severities = { 'error', 'warning', 'information', 'hint' }
  for _, d in ipairs(published[decoders]) do
    check(d.source == 'media-codecs', 'a diagnostic without its source: ' .. vim.inspect(d))
    table.insert(got, key(d.range.start.line + 1, d.range['end'].line + 1,
      d.range['end'].character + 1, severities[d.severity], d.message))
  end
  table.sort(want)
  table.sort(got)
  check(#want == 3, 'check found ' .. #want .. ' findings in the file, not 3')
  check(vim.deep_equal(want, got),
    'diagnostics differ from check:\n  check: ' .. table.concat(want, '\n         ') ..
    '\n  editor: ' .. table.concat(got, '\n          '))
  say('ok: ' .. #got .. ' diagnostics as check reports them')

  local function has_diagnostic(line, pattern)
    for _, d in ipairs(published[decoders] or {}) do
      if d.range.start.line == line and d.message:find(pattern, 1, true) then return d end
    end
    return nil
  end

  -- 2. A typo typed and not saved: its diagnostic appears where it stands.
  vim.api.nvim_buf_set_lines(buf, 5, 5, true, { '        <Qurk name="typed"/>' })
  wait_for('the typo\'s diagnostic', function() return has_diagnostic(5, "'Qurk'") ~= nil end)
  local typo = has_diagnostic(5, "'Qurk'")
  check(typo.range.start.character == 9 and typo.range['end'].character == 13,
    'the typo\'s diagnostic spans characters ' .. typo.range.start.character .. ' to ' ..
    typo.range['end'].character .. ', not its name')
  check(vim.bo[buf].modified, 'the buffer was saved')
  say('ok: the unsaved typo reported on its name at 6:10')

  local function request(method, params)
    local response, err = client.request_sync(method, params, timeout, buf)
    check(response ~= nil, method .. ' failed: ' .. tostring(err))
    check(response.err == nil, method .. ' answered an error: ' .. vim.inspect(response.err))
    return response.result
  end
  local function at(line, character)
    return { textDocument = { uri = vim.uri_from_bufnr(buf) },
      position = { line = line, character = character } }
  end

  -- 3. Completion inside a decoder of this included file.
  vim.api.nvim_buf_set_lines(buf, 5, 6, true, { '        <' })
  local completion = request('textDocument/completion', at(5, 9))
  local labels = {}
  for _, item in ipairs(completion.items or completion) do table.insert(labels, item.label) end
  table.sort(labels)
  check(table.concat(labels, ' ') == 'Feature Include Limit Quirk Type',
    'completion offered ' .. table.concat(labels, ' '))
  vim.api.nvim_buf_set_lines(buf, 5, 6, true, {})
  say('ok: completion in a decoder: ' .. table.concat(labels, ' '))

  -- 4. Hover on the first codec: what the element does where the main
  -- list's Include puts it.
  local hover = request('textDocument/hover', at(3, 6))
  check(hover and hover.contents.value:find('**MediaCodec** in Decoders', 1, true),
    'hover said ' .. vim.inspect(hover))
  say('ok: hover on a MediaCodec of the included file')

  -- 5. Definition of the Include that brings the file in.
  local main = root .. '/vendor/etc/media_codecs.xml'
  vim.cmd('edit ' .. vim.fn.fnameescape(main))
  local main_buf = vim.api.nvim_get_current_buf()
  wait_for('the server on the main list', function() return next(vim.lsp.buf_get_clients(main_buf)) ~= nil end)
  check(vim.lsp.buf_get_clients(main_buf)[client.id] ~= nil, 'a second server for the same tree')
  local include_line
  for i, line in ipairs(vim.api.nvim_buf_get_lines(main_buf, 0, -1, true)) do
    if line:find('media_codecs_audio_decoders.xml', 1, true) then include_line = i - 1 end
  end
  local definition = client.request_sync('textDocument/definition', {
    textDocument = { uri = vim.uri_from_bufnr(main_buf) },
    position = { line = include_line, character = 12 } }, timeout, main_buf)
  check(definition and definition.result and #definition.result == 1,
    'definition answered ' .. vim.inspect(definition))
  check(vim.uri_to_fname(definition.result[1].uri) == decoders,
    'definition leads to ' .. definition.result[1].uri)
  vim.cmd('buffer ' .. buf)
  say('ok: definition of the Include')

  -- 6. The quick fix for the misspelt Limit element, applied.
  local limt = has_diagnostic(6, "'Limt'")
  check(limt ~= nil, 'no diagnostic for Limt on line 7')
  local actions = request('textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    range = limt.range,
    context = { diagnostics = { limt } } })
  local fix, suppress
  for _, action in ipairs(actions or {}) do
    if action.kind == 'quickfix' and action.edit and action.isPreferred then fix = action end
    if action.title == 'Suppress unknown-element here' then suppress = action end
  end
  check(fix ~= nil, 'no quick fix offered: ' .. vim.inspect(actions))
  check(suppress ~= nil, 'no suppression offered: ' .. vim.inspect(actions))
  vim.lsp.util.apply_workspace_edit(fix.edit, client.offset_encoding)
  local fixed = vim.api.nvim_buf_get_lines(buf, 6, 7, true)[1]
  check(fixed == '        <Limit name="bitrate" range="4750-23850"/>', 'the fix left: ' .. fixed)
  wait_for('the fixed line\'s diagnostic to go', function() return has_diagnostic(6, "'Limt'") == nil end)
  say('ok: quick fix "' .. fix.title .. '" applied')

  -- 7. Formatting with the README's settings: the line laid out again, the
  -- rest as it was.
  local count = vim.api.nvim_buf_line_count(buf)
  vim.api.nvim_buf_set_lines(buf, 6, 7, true, { '  <Limit   name="bitrate"  range="4750-23850" />' })
  vim.lsp.buf.formatting_sync(nil, timeout)
  check(vim.api.nvim_buf_get_lines(buf, 6, 7, true)[1] == fixed,
    'formatting left: ' .. vim.api.nvim_buf_get_lines(buf, 6, 7, true)[1])
  check(vim.api.nvim_buf_line_count(buf) == count, 'formatting changed the number of lines')
  say('ok: formatting applied')

  -- 8. A codec renamed across the tree: its definition in the video file
  -- and its two updates in the performance list, which is not open.
  local video = root .. '/vendor/etc/media_codecs_video.xml'
  local perf = root .. '/vendor/etc/media_codecs_performance.xml'
  vim.cmd('edit ' .. vim.fn.fnameescape(video))
  local video_buf = vim.api.nvim_get_current_buf()
  wait_for('the server on the video file', function() return next(vim.lsp.buf_get_clients(video_buf)) ~= nil end)
  vim.api.nvim_win_set_cursor(0, { 6, 30 })
  vim.lsp.buf.rename('acme.video.decoder.main')
  local function renamed(bufname, line)
    local b = vim.fn.bufnr(bufname)
    if b == -1 or not vim.api.nvim_buf_is_loaded(b) then return false end
    local text = vim.api.nvim_buf_get_lines(b, line - 1, line, true)[1]
    return text:find('name="acme.video.decoder.main"', 1, true) ~= nil
  end
  wait_for('the rename in both files', function()
    return renamed(video, 6) and renamed(perf, 9) and renamed(perf, 14)
  end)
  vim.cmd('buffer ' .. buf)
  say('ok: rename of a codec applied in two files')

  -- 9. The workspace's symbols through the client's own command, into the
  -- quickfix list: the codecs and settings whose names hold the query's
  -- letters in order, at the elements that created them (the codecs of the
  -- audio decoders, created before the load emptied the codec map). Then the highlight of the
  -- element under the cursor: its start and end tag names.
  vim.fn.setqflist({}, 'r')
  vim.lsp.buf.workspace_symbol('ro')
  wait_for('the symbols in the quickfix list', function() return #vim.fn.getqflist() > 0 end)
  local symbols = {}
  for _, item in ipairs(vim.fn.getqflist()) do
    table.insert(symbols, vim.fn.fnamemodify(vim.fn.bufname(item.bufnr), ':t') .. ':' ..
      item.lnum .. ' ' .. item.text:gsub('^%[%a+%] ', ''))
  end
  table.sort(symbols)
  check(vim.deep_equal(symbols, { 'media_codecs.xml:7 secure-session-limit',
    'media_codecs.xml:8 low-power-audio-offload', 'media_codecs.xml:9 performance-profile',
    'media_codecs_audio_decoders.xml:21 acme.audio.decoder.surround',
    'media_codecs_audio_decoders.xml:4 lumen.audio.decoder.voice' }),
    'workspace symbols: ' .. table.concat(symbols, ', '))
  vim.cmd('cclose')
  vim.cmd('buffer ' .. video_buf)
  vim.api.nvim_win_set_cursor(0, { 52, 12 })
  local references = vim.api.nvim_create_namespace('vim_lsp_references')
  vim.lsp.buf.document_highlight()
  local function highlighted()
    local spans = {}
    for _, mark in ipairs(vim.api.nvim_buf_get_extmarks(video_buf, references, 0, -1, { details = true })) do
      table.insert(spans, string.format('%d:%d-%d:%d', mark[2], mark[3], mark[4].end_row or mark[2],
        mark[4].end_col))
    end
    table.sort(spans)
    return spans
  end
  wait_for('the highlight of the element', function() return #highlighted() > 0 end)
  check(vim.deep_equal(highlighted(), { '51:9-51:19', '58:10-58:20' }),
    'highlighted ' .. table.concat(highlighted(), ', '))
  vim.lsp.buf.clear_references()
  vim.cmd('buffer ' .. buf)
  say('ok: workspace symbols in the quickfix list, the element\'s tags highlighted')

  -- 10. The README's keys and omnifunc are set in the buffer.
  check(vim.bo[buf].omnifunc == 'v:lua.vim.lsp.omnifunc', 'omnifunc is ' .. vim.bo[buf].omnifunc)
  for _, key in ipairs({ 'K', 'gd', 'gr', '<Leader>a', '<Leader>f', '<Leader>r' }) do
    check(vim.fn.maparg(key, 'n', false, true).buffer == 1, 'no buffer mapping of ' .. key)
  end
  say('ok: omnifunc and key mappings set')

  -- 11. A server that crashed: reopening a file of its tree starts a new
  -- one, and :MediaCodecsRestart attaches the open buffers to it.
  local crashed = client.id
  vim.loop.kill(client.rpc.pid, 'sigkill')
  wait_for('the crashed server to be gone', function() return vim.lsp.get_client_by_id(crashed) == nil end)
  local encoders = root .. '/vendor/etc/media_codecs_audio_encoders.xml'
  vim.cmd('edit ' .. vim.fn.fnameescape(encoders))
  wait_for('a new server on a file opened after the crash', function()
    local id = next(vim.lsp.buf_get_clients(vim.api.nvim_get_current_buf()))
    return id ~= nil and id ~= crashed
  end)
  wait_for('the new server\'s diagnostics', function() return published[encoders] ~= nil end)
  vim.cmd('buffer ' .. buf)
  vim.cmd('MediaCodecsRestart')
  wait_for('the buffer on a restarted server', function()
    local id = next(vim.lsp.buf_get_clients(buf))
    return id ~= nil and id ~= crashed
  end)
  say('ok: a new server after a crash, and after :MediaCodecsRestart')

  for _, c in pairs(vim.lsp.get_active_clients()) do vim.lsp.stop_client(c.id) end
end

local ok, problem = pcall(run)
if not ok then
  say('FAILED: ' .. tostring(problem))
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
