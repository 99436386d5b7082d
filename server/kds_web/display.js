// Kitchen display: pairs a screen with the till, then shows its station's tickets in
// columns by status and moves them forward. Everything on screen is built with
// textContent: ticket names and notes come from waiters and online orders and are
// never markup.
(function () {
  'use strict';

  var TOKEN_KEY = 'ravelto.kds.display.token';
  var REQUEST_TIMEOUT_MS = 8000;
  var POLL_MS = 3000;
  var MAX_POLL_MS = 15000;

  var ACTIVE = ['new', 'preparing', 'ready'];
  var COLUMNS = {
    active: [['new', 'New'], ['preparing', 'Preparing'], ['ready', 'Ready']],
    history: [['served', 'Served'], ['cancelled', 'Cancelled']]
  };
  var NEXT = {
    new: ['preparing', 'Start preparing'],
    preparing: ['ready', 'Mark ready'],
    ready: ['served', 'Mark served']
  };
  var KNOWN = { new: 1, preparing: 1, ready: 1, served: 1, cancelled: 1 };

  var state = {
    token: '',
    tickets: [],
    connected: false,
    waiting: false,
    busy: false,
    polling: false,
    failures: 0,
    generation: 0,
    actionError: false,
    view: 'active',
    focusTarget: '',
    timer: 0,
    drawnKey: null,
    drawnCount: -1
  };

  var el = {};

  function $(id) { return document.getElementById(id); }

  function readStoredToken() {
    try { return window.localStorage.getItem(TOKEN_KEY) || ''; } catch (e) { return ''; }
  }
  function storeToken(token) {
    try { window.localStorage.setItem(TOKEN_KEY, token); } catch (e) { /* stays paired while open */ }
  }
  function unstoreToken() {
    try { window.localStorage.removeItem(TOKEN_KEY); } catch (e) { /* nothing stored */ }
  }

  function setStatus(text) { el.status.textContent = text; }
  function setMessage(text) {
    el.message.textContent = text || '';
    el.message.hidden = !text;
  }

  function showPairing() {
    el.pairing.hidden = false;
    el.display.hidden = true;
    el.refresh.hidden = true;
    el.disconnect.hidden = true;
  }
  function showDisplay() {
    el.pairing.hidden = true;
    el.display.hidden = false;
    el.refresh.hidden = false;
    el.disconnect.hidden = false;
  }

  function stopTimer() {
    if (state.timer) { window.clearTimeout(state.timer); state.timer = 0; }
  }
  function schedule() {
    stopTimer();
    if (!state.token || document.hidden) return;
    var delay = Math.min(MAX_POLL_MS, POLL_MS * Math.max(1, state.failures));
    state.timer = window.setTimeout(poll, delay);
  }

  function Failure(status, message, timedOut) {
    this.status = status;
    this.message = message;
    this.timedOut = timedOut;
  }

  function envelopeMessage(body) {
    if (body && typeof body === 'object' && body.error && typeof body.error.message === 'string') {
      return body.error.message;
    }
    return '';
  }

  // One call of the screen API. Resolves with the envelope's data; rejects with a Failure.
  function request(method, path, body, options) {
    var headers = {};
    if (options.auth) headers.Authorization = 'Bearer ' + state.token;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    var controller = options.timeout ? new AbortController() : null;
    var timer = controller ? window.setTimeout(function () { controller.abort(); }, REQUEST_TIMEOUT_MS) : 0;
    var init = {
      method: method,
      headers: headers,
      credentials: 'omit',
      cache: 'no-store'
    };
    if (body !== undefined) init.body = JSON.stringify(body);
    if (controller) init.signal = controller.signal;

    return window.fetch(path, init).then(function (res) {
      return res.text().then(function (text) {
        var parsed = null;
        try { parsed = text ? JSON.parse(text) : null; } catch (e) { parsed = null; }
        if (res.ok) return parsed && typeof parsed === 'object' ? parsed.data : undefined;
        throw new Failure(res.status, envelopeMessage(parsed) || options.fallback, false);
      });
    }).catch(function (err) {
      if (err instanceof Failure) throw err;
      throw new Failure(0, '', !!(controller && controller.signal.aborted));
    }).finally(function () {
      if (timer) window.clearTimeout(timer);
    });
  }

  function ticketCall(method, path, body) {
    return request(method, path, body, { auth: true, timeout: true, fallback: 'Unable to load tickets. Try again.' });
  }

  function forgetToken() {
    state.token = '';
    unstoreToken();
  }

  function statusLine() {
    if (!state.connected) return 'Offline · check your connection';
    if (state.waiting) return 'Paired · choose a station on the POS';
    return 'Connected · updates automatically';
  }

  function poll() {
    stopTimer();
    if (!state.token || state.polling || state.busy) { schedule(); return; }
    state.polling = true;
    var generation = state.generation;
    ticketCall('GET', '/kds/api/tickets').then(function (data) {
      state.polling = false;
      if (generation !== state.generation) { if (!state.timer) schedule(); return; }
      data = data || {};
      state.tickets = Array.isArray(data.tickets) ? data.tickets : [];
      state.connected = navigator.onLine !== false;
      state.failures = 0;
      storeToken(state.token);
      showDisplay();
      state.waiting = !data.station;
      el.heading.textContent = (!state.waiting && data.station.name) ? data.station.name : 'Kitchen display';
      setStatus(statusLine());
      if (!state.actionError) setMessage('');
      draw();
      schedule();
    }, function (failure) {
      state.polling = false;
      if (generation !== state.generation) { if (!state.timer) schedule(); return; }
      state.connected = false;
      state.failures += 1;
      setStatus('Connection lost · retrying');
      if (failure.status === 401) {
        forgetToken();
        showPairing();
        setStatus('Pair this screen');
      }
      if (failure.timedOut) {
        setMessage('The server did not respond. Check your connection. Tickets will refresh automatically.');
      } else {
        setMessage(failure.message || 'Unable to connect. Check your connection and try again.');
      }
      draw();
      schedule();
    });
  }

  function changeStatus(ticket, next) {
    if (!state.connected || state.busy) return;
    state.busy = true;
    state.focusTarget = ticket.id;
    stopTimer();
    draw();
    var generation = state.generation;
    var path = '/kds/api/tickets/' + encodeURIComponent(ticket.id) + '/status';
    ticketCall('PUT', path, { status: next, revision: ticket.revision }).then(function () {
      if (generation !== state.generation) return;
      state.actionError = false;
      setMessage('');
    }, function (failure) {
      if (generation !== state.generation) return;
      state.actionError = true;
      if (failure.status === 401) {
        forgetToken();
        showPairing();
        setStatus('Pair this screen');
      }
      if (failure.status === 409) {
        setMessage('This ticket changed. Review its latest details before trying again.');
      } else if (failure.timedOut) {
        setMessage('The action was not confirmed. Refresh tickets before trying again.');
      } else {
        setMessage(failure.message || 'Unable to connect. Check your connection and try again.');
      }
    }).then(function () {
      state.busy = false;
      if (generation !== state.generation) return;
      poll();
      draw();
    });
  }

  // --- drawing --------------------------------------------------------------------

  function num(v) { return typeof v === 'number' && isFinite(v) ? v : 0; }

  function quantities(t) {
    var quantity = num(t.quantity);
    var prepared = (t.status === 'ready' || t.status === 'served') ? quantity : num(t.preparedQuantity);
    var served = t.status === 'served' ? quantity : num(t.servedQuantity);
    var shown;
    if (t.status === 'new' || t.status === 'preparing') shown = quantity - prepared;
    else if (t.status === 'served') shown = quantity;
    else shown = quantity - served;
    return { quantity: quantity, prepared: prepared, served: served, shown: Math.max(0, shown) };
  }

  function orderLabel(t) {
    if (num(t.orderNumber) > 0) return String(t.orderNumber);
    if (num(t.tokenNumber) > 0) return String(t.tokenNumber);
    return String(t.orderId || '').slice(0, 8);
  }

  function ageMinutes(firedAt) {
    var at = Date.parse(firedAt);
    if (isNaN(at)) return 0;
    return Math.max(0, Math.floor((Date.now() - at) / 60000));
  }

  function node(tag, className, text) {
    var n = document.createElement(tag);
    if (className) n.className = className;
    if (text !== undefined && text !== null) n.textContent = String(text);
    return n;
  }

  // Names and notes keep their own writing direction so right-to-left text reads right.
  function textLine(className, prefix, text) {
    var line = node('p', className);
    if (prefix) line.appendChild(node('span', 'label', prefix + ' '));
    var value = node('bdi', null, text);
    value.dir = 'auto';
    line.appendChild(value);
    return line;
  }

  function card(t, view) {
    var status = KNOWN[t.status] ? t.status : 'unknown';
    var q = quantities(t);
    var article = node('article', 'ticket status-' + status);
    article.dataset.ticketId = String(t.id);

    var head = node('div', 'ticket-head');
    var title;
    if (num(t.tokenNumber) > 0) title = 'Token ' + t.tokenNumber;
    else if (num(t.orderNumber) > 0) title = 'Order ' + t.orderNumber;
    else title = String(t.orderId || '').slice(0, 8);
    head.appendChild(node('h3', 'ticket-title', title));
    var age = node('span', 'age', ageMinutes(t.firedAt) + ' min');
    age.dataset.firedAt = String(t.firedAt || '');
    head.appendChild(age);
    article.appendChild(head);

    var where = node('p', 'ticket-where');
    if (t.tableName) {
      where.appendChild(node('span', null, 'Table '));
      var table = node('bdi', null, t.tableName);
      table.dir = 'auto';
      where.appendChild(table);
      where.appendChild(node('span', null, ' · '));
    }
    where.appendChild(node('span', null, String(t.orderType || '').replace(/_/g, ' ')));
    article.appendChild(where);

    var main = node('p', 'ticket-item');
    main.appendChild(node('span', 'qty', q.shown + ' ×'));
    main.appendChild(document.createTextNode(' '));
    var product = node('bdi', 'product', t.productName);
    product.dir = 'auto';
    main.appendChild(product);
    article.appendChild(main);

    if (q.served > 0 || (view === 'active' && q.prepared > 0)) {
      article.appendChild(node('p', 'progress', q.quantity + ' total · ' + Math.max(0, q.prepared - q.served) +
        ' already ready · ' + q.served + ' already served'));
    }
    // The default size is the product itself: the kitchen reads no size for it.
    var size = String(t.variantName || '').trim();
    if (size && size.toLowerCase() !== 'default') article.appendChild(textLine('variant', '', size));
    if (Array.isArray(t.addons)) {
      t.addons.forEach(function (a) {
        if (!a) return;
        article.appendChild(textLine('addon', num(a.quantity) + ' ×', a.name));
      });
    }
    if (t.itemNotes) article.appendChild(textLine('note', 'Item:', t.itemNotes));
    if (t.orderNotes) article.appendChild(textLine('note', 'Order:', t.orderNotes));
    if (t.changeNote) article.appendChild(textLine('change', '', t.changeNote));

    if (view === 'active' && NEXT[t.status]) {
      var next = NEXT[t.status];
      var button = node('button', 'action', next[1]);
      button.type = 'button';
      button.disabled = state.busy || !state.connected;
      button.setAttribute('aria-label', next[1] + ': ' + String(t.productName || '') + ' order ' + orderLabel(t));
      button.addEventListener('click', function () { changeStatus(t, next[0]); });
      button.addEventListener('focus', function () { state.focusTarget = String(t.id); });
      article.appendChild(button);
    }
    return article;
  }

  function refreshAges() {
    var ages = el.board.querySelectorAll('.age');
    for (var i = 0; i < ages.length; i++) {
      ages[i].textContent = ageMinutes(ages[i].dataset.firedAt) + ' min';
    }
  }

  function updateCount() {
    var active = state.tickets.filter(function (t) { return t && ACTIVE.indexOf(t.status) >= 0; }).length;
    if (active === state.drawnCount) return;
    state.drawnCount = active;
    el.count.textContent = active + (active === 1 ? ' active ticket' : ' active tickets');
  }

  function draw() {
    var columns = COLUMNS[state.view] || COLUMNS.active;
    var statuses = columns.map(function (c) { return c[0]; });
    var shown = state.tickets.filter(function (t) { return t && statuses.indexOf(t.status) >= 0; });
    updateCount();

    var key = JSON.stringify([shown, state.connected, state.busy, state.view]);
    if (key === state.drawnKey) { refreshAges(); return; }
    state.drawnKey = key;

    var hadFocus = el.board.contains(document.activeElement);
    var board = el.board;
    while (board.firstChild) board.removeChild(board.firstChild);
    board.className = 'board columns-' + columns.length;
    columns.forEach(function (c) {
      var inColumn = shown.filter(function (t) { return t.status === c[0]; });
      var column = node('section', 'column column-' + c[0]);
      var heading = node('h2', 'column-title');
      heading.appendChild(node('span', null, c[1]));
      heading.appendChild(node('span', 'column-count', String(inColumn.length)));
      column.appendChild(heading);
      inColumn.forEach(function (t) { column.appendChild(card(t, state.view)); });
      board.appendChild(column);
    });

    if (shown.length === 0) {
      if (state.waiting) el.empty.textContent = 'This screen is paired. On the POS, choose which station it shows.';
      else if (state.view === 'history') el.empty.textContent = 'No recently finished tickets. Served and cancelled tickets appear here for two hours.';
      else el.empty.textContent = 'No active tickets. New orders for this station will appear here.';
      el.empty.hidden = false;
    } else {
      el.empty.hidden = true;
    }

    if (!state.busy && (state.focusTarget || hadFocus) && !el.display.hidden) {
      var target = null;
      var cards = board.querySelectorAll('article.ticket');
      for (var i = 0; i < cards.length; i++) {
        if (cards[i].dataset.ticketId === state.focusTarget) {
          target = cards[i].querySelector('button.action');
          break;
        }
      }
      if (target && !target.disabled) target.focus();
      else board.focus();
    }
  }

  // --- pairing, links and disconnecting ---------------------------------------------

  function resetScreen() {
    state.generation += 1;
    state.connected = false;
    state.tickets = [];
    state.focusTarget = '';
    state.actionError = false;
    state.drawnKey = null;
    stopTimer();
  }

  function fragmentToken() {
    var hash = window.location.hash || '';
    if (hash.length < 2) return null;
    var params = new URLSearchParams(hash.slice(1));
    return params.has('token') ? params.get('token') : null;
  }

  function clearFragment() {
    try {
      window.history.replaceState(null, '', window.location.pathname + window.location.search);
    } catch (e) {
      window.location.hash = '';
    }
  }

  function onLink() {
    var value = fragmentToken();
    if (value === null) return;
    value = value.trim().toLowerCase();
    clearFragment();
    resetScreen();
    unstoreToken();
    if (!/^[0-9a-f]{64}$/.test(value)) {
      state.token = '';
      showPairing();
      setStatus('Pair this screen');
      setMessage('That display link is not valid. Enter the pairing code from the POS instead.');
      el.code.focus();
      return;
    }
    state.token = value;
    showDisplay();
    setStatus('Connecting…');
    setMessage('');
    draw();
    poll();
  }

  function capitalised(text) {
    return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
  }

  function onPair(event) {
    event.preventDefault();
    var code = el.code.value.replace(/\s+/g, '');
    if (!/^[0-9]{6}$/.test(code)) {
      el.code.setAttribute('aria-invalid', 'true');
      setMessage('Enter the 6-digit code shown on the POS.');
      el.code.focus();
      return;
    }
    el.code.removeAttribute('aria-invalid');
    el.pairButton.disabled = true;
    setMessage('');
    setStatus('Pairing…');
    request('POST', '/kds/api/pair', { code: code }, { auth: false, timeout: false, fallback: 'Pairing failed. Try again.' })
      .then(function (data) {
        resetScreen();
        el.code.value = '';
        state.token = data && typeof data.token === 'string' ? data.token : '';
        storeToken(state.token);
        showDisplay();
        setStatus('Connecting…');
        poll();
      }, function (failure) {
        setStatus('Pair this screen');
        el.code.setAttribute('aria-invalid', 'true');
        setMessage(capitalised(failure.message) || 'Pairing failed. Try again.');
        el.code.focus();
      })
      .then(function () { el.pairButton.disabled = false; });
  }

  function onDisconnect() {
    resetScreen();
    forgetToken();
    showPairing();
    setStatus('Pair this screen');
    setMessage('');
    el.heading.textContent = 'Kitchen display';
    el.code.focus();
  }

  function start() {
    el.heading = $('heading');
    el.status = $('status');
    el.refresh = $('refresh');
    el.disconnect = $('disconnect');
    el.message = $('message');
    el.pairing = $('pairing');
    el.pairForm = $('pair-form');
    el.code = $('code');
    el.pairButton = $('pair-button');
    el.display = $('display');
    el.count = $('count');
    el.view = $('view');
    el.board = $('board');
    el.empty = $('empty');

    el.pairForm.addEventListener('submit', onPair);
    el.refresh.addEventListener('click', function () {
      state.actionError = false;
      poll();
    });
    el.disconnect.addEventListener('click', onDisconnect);
    el.view.addEventListener('change', function () {
      state.view = el.view.value === 'history' ? 'history' : 'active';
      draw();
    });
    document.addEventListener('visibilitychange', function () {
      if (document.hidden) stopTimer();
      else poll();
    });
    window.addEventListener('hashchange', onLink);
    window.addEventListener('offline', function () {
      state.connected = false;
      setStatus('Offline · check your connection');
      draw();
    });
    window.addEventListener('online', function () { poll(); });

    state.token = readStoredToken();
    var linked = fragmentToken();
    if (linked !== null) {
      // Stored only once the server has accepted it (the first good ticket fetch).
      state.token = linked.trim().toLowerCase();
      unstoreToken();
      clearFragment();
    }
    if (state.token) {
      showDisplay();
      setStatus('Connecting…');
      draw();
      poll();
    } else {
      showPairing();
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
