-- The customer register of the "Anagrafica clienti" example, in Oracle's
-- SQL. The program runs it once, statement by statement, on the database it
-- makes at its first start.
--
-- The file is UTF-8; the program hands it to the database in Windows-1252,
-- as every text of the data-access layer. So the "‡" inside the descriptions
-- becomes the byte 0x87 that joins the four languages (Italian, German,
-- Ladin, French) of a multi-language value.

CREATE TABLE PROVINCE (
  SIGLA VARCHAR2(2) NOT NULL PRIMARY KEY,
  NOME  VARCHAR2(40) NOT NULL
);

-- Towns by their cadastral code. A town merged into another keeps its code
-- for old records but takes no new ones (ATTIVO = 'N').
CREATE TABLE COMUNI (
  PROVINCIA VARCHAR2(2) NOT NULL,
  CODICE    VARCHAR2(4) NOT NULL,
  NOME      VARCHAR2(60) NOT NULL,
  ATTIVO    CHAR(1) DEFAULT 'S' NOT NULL,
  PRIMARY KEY (PROVINCIA, CODICE)
);

-- One customer per name, so that a second entry of the same customer is
-- refused by the database.
CREATE TABLE CLIENTI (
  ID              NUMBER(9) NOT NULL PRIMARY KEY,
  RAGIONE_SOCIALE VARCHAR2(60) NOT NULL UNIQUE,
  PROVINCIA       VARCHAR2(2),
  COMUNE          VARCHAR2(4),
  DESCRIZIONE     VARCHAR2(400),
  TIPO            CHAR(1) NOT NULL
);

-- New customers take their ID from here when they are saved.
CREATE SEQUENCE CLIENTI_SEQ START WITH 13;

INSERT INTO PROVINCE VALUES ('BL', 'Belluno');
INSERT INTO PROVINCE VALUES ('BZ', 'Bolzano');
INSERT INTO PROVINCE VALUES ('TN', 'Trento');
INSERT INTO PROVINCE VALUES ('VR', 'Verona');

INSERT INTO COMUNI VALUES ('BL', 'A757', 'Belluno', 'S');
INSERT INTO COMUNI VALUES ('BL', 'A266', 'Cortina d''Ampezzo', 'S');
INSERT INTO COMUNI VALUES ('BL', 'D530', 'Feltre', 'S');
INSERT INTO COMUNI VALUES ('BZ', 'A952', 'Bolzano', 'S');
INSERT INTO COMUNI VALUES ('BZ', 'B160', 'Bressanone', 'S');
INSERT INTO COMUNI VALUES ('BZ', 'B220', 'Brunico', 'S');
INSERT INTO COMUNI VALUES ('BZ', 'F132', 'Merano', 'S');
INSERT INTO COMUNI VALUES ('BZ', 'G140', 'Ortisei', 'S');
INSERT INTO COMUNI VALUES ('TN', 'D572', 'Fiera di Primiero', 'N');
INSERT INTO COMUNI VALUES ('TN', 'G452', 'Pergine Valsugana', 'S');
INSERT INTO COMUNI VALUES ('TN', 'H330', 'Riva del Garda', 'S');
INSERT INTO COMUNI VALUES ('TN', 'H612', 'Rovereto', 'S');
INSERT INTO COMUNI VALUES ('TN', 'L378', 'Trento', 'S');
INSERT INTO COMUNI VALUES ('VR', 'A650', 'Bardolino', 'S');
INSERT INTO COMUNI VALUES ('VR', 'E512', 'Legnago', 'S');
INSERT INTO COMUNI VALUES ('VR', 'L781', 'Verona', 'S');

-- TIPO: F persona fisica, S società, E ente non commerciale.
INSERT INTO CLIENTI VALUES (1, 'Rossi Mario', 'BZ', 'A952',
  'Artigiano‡Handwerker‡Artejan‡Artisan', 'F');
INSERT INTO CLIENTI VALUES (2, 'Edilizia Dolomiti S.r.l.', 'BZ', 'B160',
  'Costruzioni‡Bauwesen‡Costruzions‡Construction', 'S');
INSERT INTO CLIENTI VALUES (3, 'Union di Ladins', 'BZ', 'G140',
  'Cultura ladina‡Ladinische Kultur‡Cultura ladina‡Culture ladine', 'E');
INSERT INTO CLIENTI VALUES (4, 'Bianchi Anna', 'BZ', 'F132',
  'Consulenza fiscale‡Steuerberatung‡‡Conseil fiscal', 'F');
INSERT INTO CLIENTI VALUES (5, 'Cantina Rotaliana S.c.a.', 'TN', 'L378',
  'Vini del Trentino‡Trentiner Weine‡Vins dl Trentin‡Vins du Trentin', 'S');
INSERT INTO CLIENTI VALUES (6, 'Ferrari Luca', 'TN', 'H612',
  'Falegnameria‡Tischlerei‡Marangoneria‡Menuiserie', 'F');
INSERT INTO CLIENTI VALUES (7, 'Lago di Garda Vela A.S.D.', 'TN', 'H330',
  'Scuola di vela‡Segelschule‡Scola de vela‡École de voile', 'E');
INSERT INTO CLIENTI VALUES (8, 'Albergo Primiero S.n.c.', 'TN', 'D572',
  'Albergo‡Hotel‡Albierch‡Hôtel', 'S');
INSERT INTO CLIENTI VALUES (9, 'De Zanet Giulia', 'BL', 'A266',
  'Guida alpina‡Bergführerin‡Ghida de mont‡Guide de montagne', 'F');
INSERT INTO CLIENTI VALUES (10, 'Occhialeria Feltrina S.p.A.', 'BL', 'D530',
  'Occhiali‡Brillen‡Ucei‡Lunettes', 'S');
INSERT INTO CLIENTI VALUES (11, 'Verdi Paolo', 'VR', 'L781',
  'Commercio di vini‡Weinhandel‡Comerz de vin‡Commerce de vins', 'F');
INSERT INTO CLIENTI VALUES (12, 'Pro Loco Bardolino', 'VR', 'A650',
  'Turismo‡Tourismus‡Turism‡Tourisme', 'E');
