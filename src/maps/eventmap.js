'use strict';
// Colours by the age of an event: the last hour, the last day, the last week, older.
const AGES = [
  ['ora', '#d7191c', "nell'ultima ora"],
  ['giorno', '#fd8d3c', 'nelle ultime 24 ore'],
  ['settimana', '#fecc5c', "nell'ultima settimana"],
  ['vecchio', '#9ecae1', 'prima'],
];
const colourOf = Object.fromEntries(AGES.map(([age, colour]) => [age, colour]));

const map = L.map('map', {zoomControl: true, preferCanvas: false}).setView([42.0, 12.8], 6);
// The page never leaves itself: no link to Leaflet's site in the corner, only the credits
// the data ask for, as text.
map.attributionControl.setPrefix(false);
map.attributionControl.addAttribution('Contorno: Natural Earth');
let dataCredit = '';
const outline = L.layerGroup().addTo(map);
const tiles = L.layerGroup().addTo(map);
const events = L.layerGroup().addTo(map);
const homeLayer = L.layerGroup().addTo(map);
const circles = new Map(); // event id -> circle

const legend = L.control({position: 'bottomright'});
legend.onAdd = () => {
  const box = L.DomUtil.create('div', 'legend');
  for (const [, colour, words] of AGES) {
    const row = document.createElement('div');
    const dot = document.createElement('i');
    dot.style.background = colour;
    row.appendChild(dot);
    row.appendChild(document.createTextNode(words));
    box.appendChild(row);
  }
  const size = document.createElement('div');
  size.textContent = 'Il cerchio cresce con la magnitudo';
  box.appendChild(size);
  return box;
};
legend.addTo(map);

// Every value reaches the page as JSON data and is shown as text: a place name holding markup
// stays a name.
function popupOf(e, homeName) {
  const box = document.createElement('div');
  box.className = 'event';
  const place = document.createElement('div');
  place.className = 'place';
  place.textContent = e.place;
  box.appendChild(place);
  const table = document.createElement('table');
  const rows = [
    ['Ora locale', e.localTime], ['Ora UTC', e.utcTime], ['Magnitudo', e.magnitudeText],
    ['Profondità', e.depth + ' km'],
  ];
  if (e.distanceKm !== undefined && e.distanceKm !== null)
    rows.push([homeName ? 'Distanza da ' + homeName : 'Distanza', e.distanceKm + ' km']);
  for (const [label, value] of rows) {
    const tr = document.createElement('tr');
    for (const text of [label, value]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    table.appendChild(tr);
  }
  box.appendChild(table);
  if (e.page) {
    // The program opens the page of the event it knows by this id; the page never leaves
    // itself.
    const link = document.createElement('a');
    link.href = e.page;
    link.textContent = "Pagina dell'evento";
    link.addEventListener('click', (click) => {
      click.preventDefault();
      console.log('tremoria:open:' + e.id);
    });
    box.appendChild(link);
  }
  if (e.felt) {
    // The provider's questionnaire, asked for the same way: by the event's id.
    const link = document.createElement('a');
    link.className = 'felt';
    link.href = e.felt;
    link.textContent = "L'hai sentito?";
    link.addEventListener('click', (click) => {
      click.preventDefault();
      console.log('tremoria:felt:' + e.id);
    });
    box.appendChild(link);
  }
  return box;
}

function textOf(text) {
  const span = document.createElement('span');
  span.textContent = text;
  return span;
}

// The corner's credits are markup: text from outside goes in as text.
function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'
  })[c]);
}

function radiusOf(magnitude) {
  return Math.max(3, 2 + 2.2 * (isFinite(magnitude) ? magnitude : 1));
}

window.tremoria = {
  setTiles(address) {
    tiles.clearLayers();
    if (address)
      L.tileLayer(address, {maxZoom: 12, attribution: '&copy; collaboratori di OpenStreetMap'})
        .addTo(tiles);
  },
  setOutline(geojson) {
    outline.clearLayers();
    L.geoJSON(geojson, {
      style: {color: '#6b6b6b', weight: 1, fillColor: '#f4f1ea', fillOpacity: 1},
      interactive: false
    }).addTo(outline);
  },
  setData(data) {
    const credit = escapeHtml(data.credit || '');
    if (credit !== dataCredit) {
      if (dataCredit)
        map.attributionControl.removeAttribution(dataCredit);
      if (credit)
        map.attributionControl.addAttribution(credit);
      dataCredit = credit;
    }
    // The balloon open before a refresh stays open after it, on the same event.
    const open = [...circles].find(([, circle]) => circle.isPopupOpen());
    events.clearLayers();
    circles.clear();
    homeLayer.clearLayers();
    // Older first, so that the newest lie on top.
    for (const e of data.events.slice().reverse()) {
      const circle = L.circleMarker([e.lat, e.lon], {
        radius: radiusOf(e.magnitude), color: '#333', weight: 1,
        fillColor: colourOf[e.age] || '#999', fillOpacity: 0.85, className: 'age-' + e.age
      });
      circle.bindPopup(popupOf(e, data.home && data.home.name));
      circle.on('click', () => console.log('tremoria:select:' + e.id));
      circle.addTo(events);
      circles.set(e.id, circle);
    }
    if (open && circles.has(open[0]))
      circles.get(open[0]).openPopup();
    if (data.home) {
      L.circleMarker([data.home.lat, data.home.lon], {
        radius: 6, color: '#000', weight: 2, fillColor: '#fff', fillOpacity: 1,
        className: 'home'
      }).bindTooltip(textOf(data.home.name || 'Casa')).addTo(homeLayer);
    }
  },
  select(id) {
    const circle = circles.get(id);
    if (!circle)
      return false;
    circle.openPopup();
    return true;
  },
  centreOn(id) {
    const circle = circles.get(id);
    if (!circle)
      return false;
    map.setView(circle.getLatLng(), Math.max(map.getZoom(), 8));
    circle.openPopup();
    return true;
  },
  // What the page shows, for whoever checks it.
  circleClasses() {
    return Array.from(document.querySelectorAll('path.leaflet-interactive'))
      .map((p) => (p.getAttribute('class') || '').split(' ').find((c) => c.startsWith('age-')))
      .filter((c) => c);
  },
  outlinePaths() {
    return document.querySelectorAll('.leaflet-overlay-pane path:not(.leaflet-interactive)').length;
  },
};
console.log('tremoria:ready');
